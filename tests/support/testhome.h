#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// A private world for a test (on Windows only its temporary folder): its home, data folder (and so its trash), config, cache and
// state folders, and the temporary folder, all in one temporary tree, and so on one file
// system whichever that is. A test's folders then reach its trash by a rename, wherever the
// machine keeps /tmp and the user's home: the desktop library, too, takes a file into the
// home trash only when it lies on the file system of $HOME.
//
// enter() points this process at the tree; call it from initTestCase, before anything asks
// for a standard path or the trash (the desktop library reads them once, at its first use).
// From then on every QTemporaryDir without a path of its own is made inside the tree.
// environment() gives the same world to a child process.
class TestHome {
public:
    TestHome()
    {
        m_valid = m_root.isValid();
        for (const QString &folder : {home(), dataHome(), configHome(), cacheHome(), stateHome(), temp()})
            m_valid = m_valid && QDir().mkpath(folder);
    }

    bool isValid() const { return m_valid; }
    QString path() const { return m_root.path(); }
    QString filePath(const QString &name) const { return m_root.filePath(name); }

    QString home() const { return m_root.filePath(QStringLiteral("home")); }
    QString dataHome() const { return home() + QStringLiteral("/.local/share"); }
    QString configHome() const { return home() + QStringLiteral("/.config"); }
    QString cacheHome() const { return home() + QStringLiteral("/.cache"); }
    QString stateHome() const { return home() + QStringLiteral("/.local/state"); }
    QString trash() const { return dataHome() + QStringLiteral("/Trash"); }
    QString temp() const { return m_root.filePath(QStringLiteral("tmp")); }

    bool enter() const
    {
        if (!m_valid)
            return false;
        QStandardPaths::setTestModeEnabled(true);
        for (const auto &[name, value] : variables()) {
            if (!qputenv(name, QFile::encodeName(value)))
                return false;
        }
        return true;
    }

    QProcessEnvironment environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const
    {
        for (const auto &[name, value] : variables())
            env.insert(QString::fromLatin1(name), value);
        return env;
    }

private:
    QList<QPair<const char *, QString>> variables() const
    {
#ifdef Q_OS_WIN
        // Windows's recycle bin is the system's, one per disk, whatever the variables say
        // (and Wine's, the desktop trash, goes astray with a home of Windows's paths): only
        // the temporary folder moves into the tree.
        return {{"TMP", temp()}, {"TEMP", temp()}};
#endif
        return {{"HOME", home()},
                {"XDG_DATA_HOME", dataHome()},
                {"XDG_CONFIG_HOME", configHome()},
                {"XDG_CACHE_HOME", cacheHome()},
                {"XDG_STATE_HOME", stateHome()},
                {"TMPDIR", temp()}};
    }

    QTemporaryDir m_root;
    bool m_valid = false;
};

// A plain file where the home trash belongs, so that no trash takes an original, for as
// long as this lives; the trash that stood there comes back afterwards.
class BlockedTrash {
public:
    explicit BlockedTrash(const TestHome &home)
        : m_trash(home.trash()), m_aside(home.dataHome() + QStringLiteral("/Trash aside"))
    {
        QFile file(m_trash);
        const QByteArray content("a file where the trash belongs");
        m_valid = (!QFileInfo::exists(m_trash) || QDir().rename(m_trash, m_aside))
            && file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    ~BlockedTrash()
    {
        QFile::remove(m_trash);
        if (QFileInfo::exists(m_aside))
            QDir().rename(m_aside, m_trash);
    }
    BlockedTrash(const BlockedTrash &) = delete;
    BlockedTrash &operator=(const BlockedTrash &) = delete;

    bool isValid() const { return m_valid; }

private:
    QString m_trash;
    QString m_aside;
    bool m_valid = false;
};
