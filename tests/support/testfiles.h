#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <string>

#include <sys/types.h>
#ifdef Q_OS_WIN
#include <QFileInfo>

#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Helpers for folders of test files. The QString forms go through Qt. The QByteArray forms
// take paths as bytes, for names that are not valid UTF-8, and go straight to the system;
// on Windows, whose names are UTF-16, they go through Qt as well.

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
#ifdef Q_OS_WIN
    // The tests name a hidden file as Linux hides it, by a leading dot; Windows hides a file by
    // its attribute, which some Wine releases give a dot file and newer ones do not.
    file.close();
    if (QFileInfo(path).fileName().startsWith(u'.')) {
        const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
        const DWORD attributes = GetFileAttributesW(native.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES
            && SetFileAttributesW(native.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
    }
#endif
    return true;
}

// The file ends up with exactly `mode`, whatever the umask; on Windows only its write bits
// count: without any, the file is read-only.
inline bool writeFile(const QByteArray &path, const QByteArray &content, mode_t mode = 0644)
{
#ifdef Q_OS_WIN
    const QString name = QFile::decodeName(path);
    if (!writeFile(name, content))
        return false;
    return (mode & 0222) != 0
        || QFile::setPermissions(name, QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther);
#else
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), std::size_t(content.size())) == content.size();
    return ::fchmod(fd, mode) == 0 && ::close(fd) == 0 && written;
#endif
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// DoNotFollow reads a symbolic link as missing, so that a test sees when a run made one
// where it should have made a file.
enum class Links { Follow, DoNotFollow };

inline QByteArray readFile(const QByteArray &path, Links links = Links::Follow)
{
#ifdef Q_OS_WIN
    const QString name = QFile::decodeName(path);
    if (links == Links::DoNotFollow && QFileInfo(name).isSymLink())
        return "<missing>";
    return readFile(name);
#else
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY | (links == Links::DoNotFollow ? O_NOFOLLOW : 0));
    if (fd < 0)
        return "<missing>";
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, got);
    ::close(fd);
    return content;
#endif
}

// Whether anything stands at path, a dangling link included.
inline bool exists(const QByteArray &path)
{
#ifdef Q_OS_WIN
    const QFileInfo entry(QFile::decodeName(path));
    return entry.exists() || entry.isSymLink();
#else
    struct stat status;
    return ::lstat(path.constData(), &status) == 0;
#endif
}

// A symbolic link at `at` that leads to target, which need not exist. Windows makes one
// only for a user allowed to (developer mode, or an administrator): false elsewhere.
inline bool makeSymbolicLink(const QByteArray &target, const QByteArray &at)
{
#ifdef Q_OS_WIN
    const std::wstring link = QFile::decodeName(at).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(QFile::decodeName(target)).toStdWString();
    return ::CreateSymbolicLinkW(link.c_str(), to.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
#else
    return ::symlink(target.constData(), at.constData()) == 0;
#endif
}

// Every entry of a folder, hidden ones included (so that a leftover temporary shows), in
// byte order; "<unreadable>" alone when the folder cannot be read.
inline QByteArrayList folderEntries(const QByteArray &folder)
{
    QByteArrayList names;
#ifdef Q_OS_WIN
    const QDir dir(QFile::decodeName(folder));
    if (!dir.exists())
        return {"<unreadable>"};
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        names << QFile::encodeName(name);
#else
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return {"<unreadable>"};
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
#endif
    std::sort(names.begin(), names.end());
    return names;
}

// Every entry of a folder, hidden ones included, in byte order; none when the folder
// cannot be read.
inline QStringList folderEntries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    return names;
}

// "name=content" for every entry, in the order of folderEntries; a symbolic link shows as
// "name->destination" (never followed), a folder as "name/".
inline QByteArrayList folderContents(const QByteArray &folder)
{
    QByteArrayList names = folderEntries(folder);
    if (names == QByteArrayList{"<unreadable>"})
        return names;
    for (QByteArray &name : names) {
        const QByteArray path = folder + '/' + name;
#ifdef Q_OS_WIN
        const QFileInfo entry(QFile::decodeName(path));
        if (entry.isSymLink())
            name += "->" + QFile::encodeName(entry.symLinkTarget());
        else if (!entry.exists())
            name += " (gone)";
        else if (entry.isDir())
            name += '/';
        else if (entry.isFile())
            name += '=' + readFile(path, Links::DoNotFollow);
        else
            name += " (special)";
#else
        struct stat status;
        if (::lstat(path.constData(), &status) != 0) {
            name += " (gone)";
        } else if (S_ISLNK(status.st_mode)) {
            char target[4096];
            const ssize_t length = ::readlink(path.constData(), target, sizeof target);
            name += "->" + QByteArray(target, std::max<ssize_t>(length, 0));
        } else if (S_ISDIR(status.st_mode)) {
            name += '/';
        } else if (S_ISREG(status.st_mode)) {
            name += '=' + readFile(path, Links::DoNotFollow);
        } else {
            name += " (special)";
        }
#endif
    }
    return names;
}

// As above for folders whose names are all UTF-8; none when the folder cannot be read.
inline QStringList folderContents(const QString &folder)
{
    const QByteArrayList lines = folderContents(QFile::encodeName(folder));
    QStringList result;
    if (lines != QByteArrayList{"<unreadable>"})
        for (const QByteArray &line : lines)
            result << QString::fromUtf8(line);
    return result;
}

// Clears every write bit, which makes the file read-only to the run even for root. On
// Windows the file's attributes become the read-only one alone: a new file carries the
// archive attribute too, and a run skips only a file whose attributes are exactly read-only.
inline bool makeReadOnly(const QString &path)
{
#ifdef Q_OS_WIN
    return SetFileAttributesW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                              FILE_ATTRIBUTE_READONLY) != 0;
#else
    return ::chmod(QFile::encodeName(path).constData(), 0444) == 0;
#endif
}

// Why the system shows no entry for a symbolic link made at path that leads nowhere, or
// empty when it shows one (Wine makes such a link and then finds nothing at its name).
inline QString whyNoDanglingLinkShows(const QString &path)
{
#ifdef Q_OS_WIN
    if (GetFileAttributesW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()))
        == INVALID_FILE_ATTRIBUTES)
        return QStringLiteral("this system shows nothing at a symbolic link that leads nowhere");
#else
    (void)path;
#endif
    return QString();
}

// Why a file that makeReadOnly turned read-only still does not carry the read-only
// attribute alone, or empty when it does. Wine reports every file as archived as well, and
// a run copies a read-only file that is archived too, as it does on Windows.
inline QString whyNotReadOnlyAlone(const QString &path)
{
#ifdef Q_OS_WIN
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()));
    if (attributes != FILE_ATTRIBUTE_READONLY)
        return QStringLiteral("this system gives the read-only file the attributes 0x%1, not the read-only one alone")
            .arg(attributes, 0, 16);
#else
    (void)path;
#endif
    return QString();
}
