#pragma once

#include "run/renameoptions.h"
#include "run/reviewsummary.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A fresh From and To folder for one run, in a temporary folder of their own: under base
// when given (beside a private trash, so that trash moves are renames within one file
// system), else in the system's temporary folder.
struct RunFolders {
    QTemporaryDir root;
    QString from; // with its trailing '/', as the window's box holds it
    QString to;

    explicit RunFolders(const QString &base = QString())
        : root(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/run-XXXXXX") : base + QStringLiteral("/run-XXXXXX"))
    {
        QDir(root.path()).mkdir(QStringLiteral("from"));
        QDir(root.path()).mkdir(QStringLiteral("to"));
        from = root.filePath(QStringLiteral("from")) + u'/';
        to = root.filePath(QStringLiteral("to")) + u'/';
    }

    // The folders as the system names them, without the trailing '/'.
    QByteArray fromPath() const { return QFile::encodeName(from.chopped(1)); }
    QByteArray toPath() const { return QFile::encodeName(to.chopped(1)); }

    // A run from From to To with the window's default choices, its extension sentence as the
    // review renders it.
    RenameOptions options() const
    {
        RenameOptions options;
        options.fromFolder = from;
        options.toFolder = to;
        options.extensionDescription = extensionDescriptionFor(options.extensionMode, options.extensionText);
        return options;
    }
};
