#include "support/faultfilesystem.h"
#include "support/forwardingfilesystem.h"
#include "support/recordinghost.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include "run/heldrunfolders.h"
#include "run/renameplan.h"
#include "run/rundriver.h"
#include "run/statustexts.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>

#include <cstdio>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(ExtensionMode)

namespace {

const QString ErrorStatus = statustext::errorEnding();
const QString Arrow = QString::fromUtf8(" → ");

struct Case {
    bool sameFolder = false;
    QStringList sources;
    QStringList readOnly;
    QStringList links; // symbolic links to a file outside both folders
    QStringList existing; // in a separate To folder
    QString prefix;
    ExtensionMode mode = ExtensionMode::Maintain;
    QString extensionText;
    bool limitZeros = true;
    bool prevent = true;
    bool deleteAfter = false;
};

// The run's side of the comparison: every name it tested and found taken, and whether a
// copy replaced a file.
class WatchingFileSystem final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;

    platform::EntryKind entryAt(const std::string &path) override
    {
        return watched(path, ForwardingFileSystem::entryAt(path));
    }
    // Numbers being tried are looked up here, passed on to the real file system.
    platform::EntryKind entryForNewName(const std::string &path) override
    {
        return watched(path, ForwardingFileSystem::entryForNewName(path));
    }
    platform::EntryKind watched(const std::string &path, platform::EntryKind kind)
    {
        // With overwriting allowed a look at the new name is what the copy will find, not a
        // number passed over.
        if (kind != platform::EntryKind::None && watching && passesOver)
            taken << QString::fromStdString(path.substr(path.rfind('/') + 1));
        return kind;
    }
    platform::CopyOutcome copyFile(const std::string &from, const std::string &to, platform::CopyMode mode,
                                   const platform::KeepGoing &keepGoing,
                                   const platform::FileIdentity *listed = nullptr) override
    {
        replaced = exists(QByteArray::fromStdString(to)) || to == justTrashed;
        justTrashed.clear();
        return ForwardingFileSystem::copyFile(from, to, mode, keepGoing, listed);
    }
    // A file the copy takes the place of goes to the trash just before it; the trash move of
    // an original comes after its copy, and the next file begins with a reading.
    bool readAttributes(const std::string &path, std::uint32_t &attributes,
                        platform::FileIdentity *identity = nullptr) override
    {
        justTrashed.clear();
        return ForwardingFileSystem::readAttributes(path, attributes, identity);
    }
    bool moveToTrash(const std::string &path, const platform::FileIdentity *expected = nullptr,
                     std::string *trashedAs = nullptr, std::string *failure = nullptr) override
    {
        const bool moved = ForwardingFileSystem::moveToTrash(path, expected, trashedAs, failure);
        justTrashed = moved ? path : std::string();
        return moved;
    }

    bool watching = false;
    bool passesOver = true;
    QStringList taken;
    std::string justTrashed;
    bool replaced = false;
};

// Writes down what the run did, file by file, in the words of the plan.
class LoggingHost final : public RecordingHost {
public:
    LoggingHost(RenameOptions &options, WatchingFileSystem &fileSystem, const QStringList &readOnly)
        : RecordingHost(options), m_fileSystem(fileSystem), m_readOnly(readOnly)
    {
        onShowMessage = [this](const MessageBoxRequest &request) {
            if (request.buttons == MessageButtons::OkCancel) {
                plan = request.detailedText;
                m_fileSystem.watching = true;
            }
        };
    }

    void fileDone(qint32, qint32, const QString &listedName, const QString &newName, bool copied) override
    {
        QString line = copied ? listedName + Arrow + newName
                              : listedName + QStringLiteral(" is skipped: read-only (") + newName
                                    + QStringLiteral(" stays unused)");
        if (!m_readOnly.contains(listedName) && !copied)
            line = listedName + QStringLiteral(" was skipped unexpectedly");
        if (copied && m_fileSystem.replaced)
            line += QStringLiteral(" (the file there goes to the trash)");
        if (!m_fileSystem.taken.isEmpty())
            line += QStringLiteral(" (taken: ") + m_fileSystem.taken.join(QStringLiteral(", ")) + u')';
        m_fileSystem.taken.clear();
        done << line;
    }

    QString plan;
    QStringList done;

private:
    WatchingFileSystem &m_fileSystem;
    QStringList m_readOnly;
};

RenameOptions optionsFor(const Case &c, const QString &from, const QString &to)
{
    RenameOptions options;
    options.fromFolder = from;
    options.toFolder = c.sameFolder ? from : to;
    options.filePrefix = c.prefix;
    options.extensionMode = c.mode;
    options.extensionText = c.extensionText;
    options.limitZeros = c.limitZeros;
    options.preventOverwrite = c.prevent;
    options.deleteAfterSuccess = c.deleteAfter;
    return options;
}

bool prepare(const Case &c, const QString &from, const QString &to)
{
    for (const QString &name : c.sources) {
        const QString file = c.links.contains(name) ? from + QStringLiteral("../") + name : from + name;
        if (!writeFile(file, "source " + name.toUtf8()))
            return false;
        if (c.readOnly.contains(name) && !makeReadOnly(file))
            return false;
        if (c.links.contains(name) && !makeSymbolicLink(QFile::encodeName(file), QFile::encodeName(from + name)))
            return false;
    }
    if (c.existing == QStringList{"<no folder>"})
        return QDir(to).removeRecursively();
    // What stands in the To folder: a file, or by the mark at its end a folder ('/'), a
    // dangling link ('@'), a fifo ('|') or a read-only file ('!').
    for (const QString &entry : c.existing) {
        const QString path = to + entry.chopped(1);
        const QByteArray bytes = QFile::encodeName(path);
        bool made = false;
        switch (entry.back().unicode()) {
        case u'/': made = QDir().mkdir(path); break;
        case u'@': made = makeSymbolicLink("nowhere", bytes); break;
#ifndef Q_OS_WIN
        case u'|': made = ::mkfifo(bytes.constData(), 0644) == 0; break;
#endif
        case u'!': made = writeFile(path, "read-only " + entry.toUtf8()) && makeReadOnly(path); break;
        default: made = writeFile(to + entry, "existing " + entry.toUtf8()); break;
        }
        if (!made)
            return false;
        if (c.readOnly.contains(entry) && !QStringLiteral("/@|!").contains(entry.back()) && !makeReadOnly(to + entry))
            return false;
    }
    return true;
}

Case randomCase(std::mt19937 &random)
{
    static const QStringList sourcePool = {
        "a.jpg", "B.JPG", "b.jpg", "c.txt", "README", "01.jpg", "02.JPG", "03.jpg", "05.jpg", "07",
        "Trip 01.jpg", "Trip 02.jpg", "Trip 04.txt", "x.tar.gz", "IMG 7.png", "d.Jpg", "e.", "00003.jpg", "z.txt"};
    static const QStringList existingPool = {"01.jpg", "02.jpg", "03.txt", "04.jpg", "Trip 01.jpg", "Trip 03.jpg",
                                             "00002.jpg", "05.jpg", "01", "02.", "Trip 02.txt", "03.gz", "01.txt",
                                             "03.jpg/", "03/", "06.jpg@", "Trip 04.jpg@",
#ifndef Q_OS_WIN // which has no fifos
                                             "07.jpg|",
#endif
                                             "08.jpg!", "02.txt!"};
    // Wildcards match other names than their own ("Trip?01.jpg" would find "Trip 01.jpg");
    // a prefix of 252 letters makes new names longer than any file system takes.
    static const QStringList prefixes = {"", "Trip ", " Trip", "x", "Trip?", "*", QString(252, u'x')};
    static const QStringList extensionTexts = {"txt", ".Png", "", " jpg "};
    const auto chance = [&](int percent) { return int(random() % 100) < percent; };

    Case c;
    c.sameFolder = chance(50);
    for (const QString &name : sourcePool) {
        if (chance(45))
            c.sources << name;
    }
    if (c.sources.isEmpty())
        c.sources << sourcePool[qsizetype(random() % std::uint32_t(sourcePool.size()))];
    for (const QString &name : c.sources) {
        if (chance(12))
            c.readOnly << name;
        if (chance(10))
            c.links << name;
    }
    if (!c.sameFolder) {
        for (const QString &name : existingPool) {
            if (chance(35)) {
                c.existing << name;
                if (chance(10) && !c.sources.contains(name))
                    c.readOnly << name;
            }
        }
    }
    if (!c.sameFolder && chance(6))
        c.existing = {"<no folder>"};
    c.prefix = prefixes[qsizetype(random() % std::uint32_t(prefixes.size()))];
    c.mode = ExtensionMode(random() % 3);
    c.extensionText = extensionTexts[qsizetype(random() % 4)];
    c.limitZeros = chance(75);
    c.prevent = chance(60);
    c.deleteAfter = chance(50);
    return c;
}

QString describe(const Case &c)
{
    return QStringLiteral("same folder %1, sources [%2], read-only [%3], existing [%4], prefix '%5', mode %6 '%7', "
                          "limit zeros %8, prevent %9, delete %10, links [%11]")
        .arg(c.sameFolder)
        .arg(c.sources.join(u','), c.readOnly.join(u','), c.existing.join(u','), c.prefix)
        .arg(int(c.mode))
        .arg(c.extensionText)
        .arg(c.limitZeros)
        .arg(c.prevent)
        .arg(c.deleteAfter)
        .arg(c.links.join(u','));
}

} // namespace

class tst_RenamePlan : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void planText_data();
    void planText();
    void planEqualsRun();
    void manyFilesReadAhead_data();
    void manyFilesReadAhead();
    void unreadableFileStopsPlanAsRun_data();
    void unreadableFileStopsPlanAsRun();

private:
    TestHome m_home;
    std::unique_ptr<platform::FileSystem> m_native;
};

void tst_RenamePlan::initTestCase()
{
    QVERIFY(m_home.enter());
    m_native = platform::makeNativeFileSystem();
}

void tst_RenamePlan::planText_data()
{
    QTest::addColumn<bool>("sameFolder");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("readOnly");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<bool>("prevent");
    QTest::addColumn<bool>("deleteAfter");
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("separate/taken numbers named")
        << false << QStringList{"a.jpg", "b.jpg", "c.jpg"} << QStringList{} << QStringList{"01.jpg", "02.jpg", "04.jpg"}
        << true << false
        << QString::fromUtf8("a.jpg → 03.jpg (taken: 01.jpg, 02.jpg)\nb.jpg → 05.jpg (taken: 04.jpg)\nc.jpg → 06.jpg")
        << QString();
    QTest::newRow("separate/read-only file keeps its number")
        << false << QStringList{"a.jpg", "b.jpg", "c.jpg"} << QStringList{"b.jpg"} << QStringList{} << true << false
        << QString::fromUtf8("a.jpg → 01.jpg\nb.jpg is skipped: read-only (02.jpg stays unused)\nc.jpg → 03.jpg")
        << QString();
    QTest::newRow("separate/overwriting allowed")
        << false << QStringList{"a.jpg", "b.jpg"} << QStringList{} << QStringList{"02.jpg"} << false << false
        << QString::fromUtf8("a.jpg → 01.jpg\nb.jpg → 02.jpg (the file there goes to the trash)")
        << QString();
    // Its own name is taken while it stands there; by the time 05 is tried, the run has
    // sent it to the trash.
    QTest::newRow("separate/missing To folder")
        << false << QStringList{"a.jpg", "b.jpg"} << QStringList{"a.jpg"} << QStringList{"<no folder>"} << true << false
        << QString::fromUtf8("a.jpg is skipped: read-only (01.jpg stays unused)\n"
                             "b.jpg: the run stops here: the To folder <to> does not exist") << QString();
    QTest::newRow("same folder/trashed original frees its name")
        << true << QStringList{"05.jpg", "a.jpg", "b.jpg", "c.jpg", "d.jpg"} << QStringList{} << QStringList{}
        << true << true
        << QString::fromUtf8("05.jpg → 01.jpg\na.jpg → 02.jpg\nb.jpg → 03.jpg\nc.jpg → 04.jpg\nd.jpg → 05.jpg") << QString();
    QTest::newRow("same folder/kept original stays taken")
        << true << QStringList{"05.jpg", "a.jpg", "b.jpg", "c.jpg", "d.jpg"} << QStringList{} << QStringList{}
        << true << false
        << QString::fromUtf8("05.jpg → 01.jpg\na.jpg → 02.jpg\nb.jpg → 03.jpg\nc.jpg → 04.jpg\n"
                             "d.jpg → 06.jpg (taken: 05.jpg)") << QString();
    QTest::newRow("same folder/a file not yet copied stops the run")
        << true << QStringList{"01.JPG", "02.jpg", "b.jpg"} << QStringList{} << QStringList{} << false << false
        << QString::fromUtf8("01.JPG: the run stops here: its new name is its own") << QString();
    QTest::newRow("same folder/a later file's name stops the run")
        << true << QStringList{"00.jpg", "01.jpg", "b.jpg"} << QStringList{} << QStringList{} << false << false
        << QString::fromUtf8("00.jpg: the run stops here: 01.jpg is a file that is not yet copied") << QString();

    // What stands at a new name, as the copy will find it ('/' a folder, '@' a dangling
    // link, '!' a read-only file): the plan and the run decide alike.
    QTest::newRow("separate/a folder at a name is passed over")
        << false << QStringList{"a.jpg"} << QStringList{} << QStringList{"01.jpg/"} << true << false
        << QString::fromUtf8("a.jpg → 02.jpg (taken: 01.jpg)") << QString();
    QTest::newRow("separate/a dangling link at a name is passed over")
        << false << QStringList{"a.jpg"} << QStringList{} << QStringList{"01.jpg@"} << true << false
        << QString::fromUtf8("a.jpg → 02.jpg (taken: 01.jpg)") << QString();
    QTest::newRow("separate/overwriting allowed, a read-only file at the name stops the run")
        << false << QStringList{"a.jpg"} << QStringList{} << QStringList{"01.jpg!"} << false << false
        << QString::fromUtf8("a.jpg: the run stops here: a read-only file stands at <to>01.jpg") << QString();
    QTest::newRow("separate/overwriting allowed, a folder at the name stops the run")
        << false << QStringList{"a.jpg"} << QStringList{} << QStringList{"01.jpg/"} << false << false
        << QString::fromUtf8("a.jpg: the run stops here: a folder stands at <to>01.jpg") << QString();
    QTest::newRow("separate/overwriting allowed, a dangling link at the name is replaced")
        << false << QStringList{"a.jpg"} << QStringList{} << QStringList{"01.jpg@"} << false << false
        << QString::fromUtf8("a.jpg → 01.jpg (the file there goes to the trash)") << QString();
    QTest::newRow("separate/a new name too long stops the run")
        << false << QStringList{"a.jpg"} << QStringList{} << QStringList{} << true << false
        << QString::fromUtf8("a.jpg: the run stops here: the new name is longer than the file system allows")
        << QString(250, u'x');
#ifndef Q_OS_WIN // whose names hold no wildcard
    QTest::newRow("same folder/a wildcard in the prefix is a letter like any other")
        << true << QStringList{"Trip 01.jpg", "Trip 02.jpg"} << QStringList{} << QStringList{} << true << false
        << QString::fromUtf8("Trip 01.jpg → Trip?01.jpg\nTrip 02.jpg → Trip?02.jpg") << QStringLiteral("Trip?");
#endif
}

void tst_RenamePlan::planText()
{
    QFETCH(bool, sameFolder);
    QFETCH(QStringList, sources);
    QFETCH(QStringList, readOnly);
    QFETCH(QStringList, existing);
    QFETCH(bool, prevent);
    QFETCH(bool, deleteAfter);
    QFETCH(QString, plan);
    QFETCH(QString, prefix);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("from")) && QDir(root.path()).mkdir(QStringLiteral("to")));
    const QString from = root.filePath(QStringLiteral("from/"));
    const QString to = root.filePath(QStringLiteral("to/"));
    Case c;
    c.sameFolder = sameFolder;
    c.sources = sources;
    c.readOnly = readOnly;
    c.existing = existing;
    c.prevent = prevent;
    c.deleteAfter = deleteAfter;
    c.prefix = prefix;
    QVERIFY(prepare(c, from, to));
    for (const QString &name : readOnly) {
        if (const QString why = whyNotReadOnlyAlone(from + name); !why.isEmpty())
            QSKIP(qPrintable(why));
    }
    for (const QString &entry : existing) {
        if (entry.endsWith(u'@'))
            if (const QString why = whyNoDanglingLinkShows(to + entry.chopped(1)); !why.isEmpty())
                QSKIP(qPrintable(why));
    }
    const QStringList fromBefore = folderContents(from);
    const QStringList toBefore = folderContents(to);

    RenameOptions options = optionsFor(c, from, to);
    RunState state;
    RecordingHost host(options);
    host.answers = {MessageButton::Cancel};
    RunDriver driver(host, *m_native);
    driver.run(options, state);

    QCOMPARE(host.messages.value(0).detailedText, QString(plan).replace(QStringLiteral("<to>"), to));
    // The review box keeps its text and buttons; only the details are new.
    QCOMPARE(host.messages.value(0).buttons, MessageButtons::OkCancel);
    QCOMPARE(folderContents(from), fromBefore);
    QCOMPARE(folderContents(to), toBefore);
}

void tst_RenamePlan::planEqualsRun()
{
    // Fixed seeds, so that a failure names the case that shows it.
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const Case c = randomCase(random);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("from")) && QDir(root.path()).mkdir(QStringLiteral("to")));
        const QString from = root.filePath(QStringLiteral("from/"));
        const QString to = root.filePath(QStringLiteral("to/"));
#ifdef Q_OS_WIN
        // Windows's names ignore case and a closing dot: two names of the case that are one
        // there cannot both be laid out (the second would be written onto the first, which may
        // be read-only).
        const auto foldedTwice = [](const QStringList &names) {
            QSet<QString> seen;
            for (QString name : names) {
                if (name.endsWith(u'/') || name.endsWith(u'@') || name.endsWith(u'|') || name.endsWith(u'!'))
                    name.chop(1);
                while (name.endsWith(u'.'))
                    name.chop(1);
                const QString key = name.toLower();
                if (seen.contains(key))
                    return true;
                seen.insert(key);
            }
            return false;
        };
        if (foldedTwice(c.sources) || foldedTwice(c.existing) || (c.sameFolder && foldedTwice(c.sources + c.existing)))
            continue;
#endif
        QVERIFY(prepare(c, from, to));

        RenameOptions options = optionsFor(c, from, to);
        RunState state;
        WatchingFileSystem fileSystem(*m_native);
        fileSystem.passesOver = c.prevent;
        LoggingHost host(options, fileSystem, c.readOnly);
        RunDriver driver(host, fileSystem);
        driver.run(options, state);

        const QString context = QStringLiteral("seed %1: %2").arg(seed).arg(describe(c));
        QStringList planned = host.plan.split(u'\n');
        const bool failed = host.statuses.value(host.statuses.size() - 1) == ErrorStatus;
        // At a file, or before the first one (on Windows a wildcard in the prefix).
        const bool planStops = !planned.isEmpty()
            && (planned.last().contains(QStringLiteral(": the run stops "))
                || planned.last().startsWith(QStringLiteral("The run stops before the first file: ")));
        QVERIFY2(failed == planStops, qPrintable(context + QStringLiteral("\nplan:\n") + host.plan));
        if (planStops)
            planned.removeLast();
        QVERIFY2(planned == host.done, qPrintable(context + QStringLiteral("\nplan:\n") + planned.join(u'\n')
                                                  + QStringLiteral("\nrun:\n") + host.done.join(u'\n')));
    }
}

void tst_RenamePlan::manyFilesReadAhead_data()
{
    QTest::addColumn<int>("failingRead"); // the file whose attributes cannot be read, 0 for none
    QTest::addColumn<int>("planned");
    QTest::newRow("every file") << 0 << 600;
    QTest::newRow("an unreadable file stops the plan there") << 300 << 300;
    QTest::newRow("the first file unreadable") << 1 << 1;
}

// Thousands of files have their attributes read ahead on other threads: each answer still
// belongs to its own file, in listing order, and a failed read ends the plan at that file.
void tst_RenamePlan::manyFilesReadAhead()
{
    QFETCH(int, failingRead);
    QFETCH(int, planned);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("from")) && QDir(root.path()).mkdir(QStringLiteral("to")));
    const std::string from = root.filePath(QStringLiteral("from/")).toStdString();
    const std::string to = root.filePath(QStringLiteral("to/")).toStdString();
    std::vector<std::string> names;
    for (int i = 1; i <= 600; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%04d.jpg", i);
        names.push_back(name);
        QVERIFY(writeFile(QString::fromStdString(from + name), name));
        // Every 97th is read-only, so that an answer given to the wrong file shows.
        if (i % 97 == 0)
            QVERIFY(makeReadOnly(QString::fromStdString(from + name)));
    }
    // Where the system marks the read-only files archived as well, they are copied like the rest.
    const bool readOnlySkipped = whyNotReadOnlyAlone(QString::fromStdString(from + names[96])).isEmpty();
    FaultFileSystem fileSystem(*m_native);
    const std::string failing = failingRead > 0 ? names[std::size_t(failingRead - 1)] : std::string();
    fileSystem.failAttributesOf = [&](const std::string &path) {
        return !failing.empty() && path == from + failing;
    };

    RenameOptions options;
    RunState state;
    HeldRunFolders folders(fileSystem);
    const RenamePlan plan = planRun(folders, options, state, from, to, names, {});

    QCOMPARE(int(plan.files.size()), planned);
    QCOMPARE(plan.stops, failingRead > 0);
    for (int i = 1; i <= planned; ++i) {
        const PlannedFile &file = plan.files[std::size_t(i - 1)];
        QCOMPARE(file.listedName, names[std::size_t(i - 1)]);
        char newName[16];
        std::snprintf(newName, sizeof newName, "%03d.jpg", i);
        if (i == failingRead) {
            QCOMPARE(file.action, PlannedFile::Action::Stop);
            QCOMPARE(file.reason, QStringLiteral("it cannot be read"));
        } else if (i % 97 == 0 && readOnlySkipped) {
            QCOMPARE(file.action, PlannedFile::Action::Skip);
            QCOMPARE(file.reason, QStringLiteral("read-only"));
            QCOMPARE(file.newName, std::string(newName));
        } else {
            QCOMPARE(file.action, PlannedFile::Action::Copy);
            QCOMPARE(file.newName, std::string(newName));
        }
    }
    QVERIFY(fileSystem.attributeReads >= planned);
}

void tst_RenamePlan::unreadableFileStopsPlanAsRun_data()
{
    QTest::addColumn<bool>("realPermission"); // else refused by the fault-injecting file system
    QTest::addColumn<bool>("asLink");         // the unreadable file is reached through a listed link
    QTest::newRow("cannot be opened") << false << false;
    QTest::newRow("no read permission") << true << false;
    QTest::newRow("link to a file without read permission") << true << true;
}

// A file its user may not read: the plan stops where the run stops, with the run's cause, and
// promises no copy of it.
void tst_RenamePlan::unreadableFileStopsPlanAsRun()
{
    QFETCH(bool, realPermission);
    QFETCH(bool, asLink);
#ifdef Q_OS_WIN
    if (realPermission)
        QSKIP("Windows's permission bits cannot take away a file's reading; the fault-injecting row stands for it");
#else
    if (realPermission && ::geteuid() == 0)
        QSKIP("root reads any file whatever its permission bits; the fault-injecting row stands for it");
#endif
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("from")) && QDir(root.path()).mkdir(QStringLiteral("to")));
    const QString from = root.filePath(QStringLiteral("from/"));
    const QString to = root.filePath(QStringLiteral("to/"));
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        QVERIFY(writeFile(from + QLatin1String(name), name));
    const QString hidden = root.filePath(QStringLiteral("private.txt"));
    if (asLink) {
        QVERIFY(writeFile(hidden, "private"));
        QVERIFY(QFile::remove(from + QStringLiteral("b.txt")));
        QVERIFY(makeSymbolicLink(QFile::encodeName(hidden), QFile::encodeName(from + QStringLiteral("b.txt"))));
    }
    if (realPermission)
        QVERIFY(::chmod(QFile::encodeName(asLink ? hidden : from + QStringLiteral("b.txt")).constData(), 0200) == 0);
    FaultFileSystem fileSystem(*m_native);
    const std::string unreadable = (from + QStringLiteral("b.txt")).toStdString();
    if (!realPermission)
        fileSystem.failReadOf = [&](const std::string &path) { return path == unreadable; };

    RenameOptions options;
    options.fromFolder = from;
    options.toFolder = to;
    options.extensionDescription = QStringLiteral("as they are");
    RunState planState;
    RecordingHost planHost(options);
    planHost.answers = {MessageButton::Cancel};
    RunDriver(planHost, fileSystem).run(options, planState);
    const QString plan = planHost.messages.value(0).detailedText;
    const QString shown = asLink ? hidden : from + QStringLiteral("b.txt");
    const QString cause = QStringLiteral("b.txt: cannot open ") + shown + QStringLiteral(": Permission denied");
    QCOMPARE(plan, QStringLiteral("a.txt \u2192 01.txt\nb.txt: the run stops here: cannot open ") + shown
                       + QStringLiteral(": Permission denied"));

    RunState runState;
    RecordingHost runHost(options);
    const RunResult result = RunDriver(runHost, fileSystem).run(options, runState);
    QCOMPARE(result.outcome, RunOutcome::Failed);
    QCOMPARE(result.errorCause, cause);
    QCOMPARE(folderContents(to), QStringList{QStringLiteral("01.txt=a.txt")});
}

QTEST_GUILESS_MAIN(tst_RenamePlan)
#include "tst_renameplan.moc"
