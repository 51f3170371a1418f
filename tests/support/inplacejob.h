#pragma once

// One rename in place of an untidy folder, with the names it must give: the window, the
// terminal and the plan are each held to the same literal outcome.

#include "support/testfiles.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace inplacejob {

// The folder's files, each holding its own name; besides them a hidden file and a dangling
// link, which the run passes by.
inline const QStringList &files()
{
    static const QStringList names{
        "x2139.jpg",   "X11.TAR.GZ", "_tmp2410.bmp",  "a3945.bmp",    "02.html",      "file12",     "Z",
        "readme7965",  "01.",        "A3945.BMP",     "Trip 8",       "Beach3",       "IMG_.",      "a.c",
        "readme.Jpg",  "Trip .gz",   "readme.JPG",    "x4645.htm",    "IMG_06.tar.gz", "Trip 0842.gz",
        "notes.TXT",   "03.TXT",     "05",            "x.Jpg",        "x11.tar.gz",   "Beach03.htm", "X.jPG",
        "Beach3432.Jpg", "B4151",    "_tmp01",        "x.bmp",        "x11.",         "IMG_4",      "a8735.txt",
        "readme5.Jpg", "A.C",        "Trip 9683.gz",  "notes0451.JPG", "X2139.JPG"};
    return names;
}

inline bool make(const QString &folder)
{
    for (const QString &name : files())
        if (!writeFile(folder + u'/' + name, name.toUtf8()))
            return false;
    return writeFile(folder + QStringLiteral("/.hidden"), ".hidden")
        && makeSymbolicLink("/nowhere/dangling", QFile::encodeName(folder + QStringLiteral("/dangling")));
}

// The options: prefix "   ", only type "c" (too short a filter to apply), extensions removed,
// zeros limited, overwriting prevented, originals to the trash.
inline QString prefix() { return QStringLiteral("   "); }
inline QString filter() { return QStringLiteral("c"); }

// The folder afterwards, as folderContents shows it: "05" goes to the trash once copied to
// "04", so "_tmp01", the next file, is given the freed name "05" (a look at the folder finds
// nothing there), and the 39 files end at "39".
inline const QStringList &after()
{
    static const QStringList contents{
        ".hidden=.hidden", "01=01.",         "02=02.html",       "03=03.TXT",       "04=05",
        "05=_tmp01",       "06=_tmp2410.bmp", "07=A.C",           "08=a.c",          "09=A3945.BMP",
        "10=a3945.bmp",    "11=a8735.txt",   "12=B4151",         "13=Beach03.htm",  "14=Beach3",
        "15=Beach3432.Jpg", "16=file12",     "17=IMG_.",         "18=IMG_06.tar.gz", "19=IMG_4",
        "20=notes.TXT",    "21=notes0451.JPG", "22=readme.JPG",  "23=readme.Jpg",   "24=readme5.Jpg",
        "25=readme7965",   "26=Trip .gz",    "27=Trip 0842.gz",  "28=Trip 8",       "29=Trip 9683.gz",
        "30=x.bmp",        "31=X.jPG",       "32=x.Jpg",         "33=x11.",         "34=X11.TAR.GZ",
        "35=x11.tar.gz",   "36=X2139.JPG",   "37=x2139.jpg",     "38=x4645.htm",    "39=Z",
        "dangling->/nowhere/dangling"};
    return contents;
}

} // namespace inplacejob
