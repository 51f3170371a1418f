#include "support/faultfilesystem.h"
#include "support/recordinghost.h"
#include "support/runfolders.h"
#include "support/testfiles.h"
#include "support/testhome.h"

#include "run/rundriver.h"
#include "run/statustexts.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

// What goes wrong in a failing run.
enum class Fault { CopyOfB, EveryCopy, AttributesOfB, NoToFolder, FilterOnlyDots };

const QString ErrorStatus = statustext::errorEnding();
const QString CopyDone = statustext::copyDone();
const QString RenameDone = statustext::renameDone();

// A fresh From and To folder per test; "old:" content marks files that were there before.
struct Fixture : RunFolders {
    // Each source holds its own name, so a copy shows where it came from.
    bool addSources(const QStringList &names, const QString &folder = {}) const
    {
        for (const QString &name : names) {
            if (!writeFile((folder.isEmpty() ? from : folder) + name, name.toUtf8()))
                return false;
        }
        return true;
    }
    bool addExisting(const QStringList &names) const
    {
        for (const QString &name : names) {
            if (!writeFile(to + name, "old:" + name.toUtf8()))
                return false;
        }
        return true;
    }
};

// The fixture's run as the window's click starts it: a recording host over the options,
// set up by arrange (its answers, its hooks) before the click, and a driver over the file
// system, which has run once.
struct Session {
    Session(const RenameOptions &options, platform::FileSystem &fileSystem) : host(options), driver(host, fileSystem) {}
    RecordingHost host;
    RunDriver driver;
    RunResult result;
};

std::unique_ptr<Session> runWith(RenameOptions &options, RunState &state, platform::FileSystem &fileSystem,
                                 const std::function<void(RecordingHost &)> &arrange = {})
{
    auto session = std::make_unique<Session>(options, fileSystem);
    if (arrange)
        arrange(session->host);
    session->result = session->driver.run(options, state);
    return session;
}

// Counts the reads of the To folder's names, which the file system takes whenever a run's
// folders are held while the To folder is there.
class ToFolderReads : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    void openRunFolders(const std::string &fromFolder, const std::string &toFolder) override
    {
        if (QFileInfo(QString::fromStdString(toFolder)).isDir())
            ++reads;
        ForwardingFileSystem::openRunFolders(fromFolder, toFolder);
    }
    int reads = 0;
};

} // namespace

Q_DECLARE_METATYPE(ExtensionMode)
Q_DECLARE_METATYPE(MessageButton)
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(RunOutcome)

class tst_RunDriver : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void normalRun();
    void resultTellsHowTheRunEnded_data();
    void resultTellsHowTheRunEnded();
    void filteredRun();
    void cancelAtReview_data();
    void cancelAtReview();
    void refusals_data();
    void refusals();
    void limitAcceptsExactly9999();
    void hugeFolderIsRefusedFromItsFirstFiles();
    void names_data();
    void names();
    void sameFolder_data();
    void sameFolder();
    void folderTextsDifferingInCaseAreTwoFolders();
    void failures_data();
    void failures();
    void vanishingSource();
    void deleteSendsOriginalsToTrash();
#ifndef Q_OS_WIN // whose recycle bin a test cannot block
    void originalsNoTrashTakesEndInError();
#endif
    void numberingAfterErrorAndAfterCompletion();
    void filesystemCallsPerFile();
    void toFolderIsReadOncePerRun_data();
    void toFolderIsReadOncePerRun();

    void failedCopyNeverDeletesOriginal();
    void notYetCopiedSourceIsNeverOverwritten_data();
    void notYetCopiedSourceIsNeverOverwritten();
    void fileAppearingAtTargetIsNotClobbered();
    void fileAppearingDuringTheRunIsNotClobbered();
    void newNameStaysInsideToFolder_data();
    void newNameStaysInsideToFolder();
    void folderTextsWithoutTrailingSeparator();
    void secondClickDuringRunDoesNothing();
    void editsDuringRunApplyToNextRun();
    void closingWindowStopsRunAtOnce();
    void closingWindowAbandonsLongCopy();
    void closingWindowWhileWalkingTakenNames_data();
    void closingWindowWhileWalkingTakenNames();
    void closingWindowDuringThePlan_data();
    void closingWindowDuringThePlan();

private:
    TestHome m_home;
    std::unique_ptr<platform::FileSystem> m_native;
};

void tst_RunDriver::initTestCase()
{
    QVERIFY(m_home.enter());
    m_native = platform::makeNativeFileSystem();
}

void tst_RunDriver::normalRun()
{
    Fixture f;
    QVERIFY(f.addSources({"c.txt", "a.jpg", "B.JPG"}));
    RenameOptions options = f.options();
    RunState state;
    const auto session = runWith(options, state, *m_native);
    RecordingHost &host = session->host;

    QCOMPARE(host.statuses, QStringList({"Checking ...", "Preflight Check ...", "Beginning Process ...",
                                         "01", "Changing a.jpg to " + f.to + "01.jpg",
                                         "02", "Changing B.JPG to " + f.to + "02.JPG",
                                         "03", "Changing c.txt to " + f.to + "03.txt", CopyDone}));
    QCOMPARE(host.messages.size(), 2);
    QCOMPARE(host.messages.at(0).title, QStringLiteral("Review before proceeding ..."));
    // The review's details list the plan; the copies below are what it said.
    QCOMPARE(host.messages.at(0).detailedText, QString::fromUtf8("a.jpg → 01.jpg\nB.JPG → 02.jpg\nc.txt → 03.txt"));
    const MessageBoxRequest question{QStringLiteral("Clear current settings?"), QStringLiteral("Clear settings ?"),
                                     MessageButtons::YesNo, MessageButton::No, MessageIcon::None, {}};
    QVERIFY(host.messages.at(1) == question);
    QCOMPARE(host.events.mid(host.events.indexOf("setStatus: " + CopyDone)),
             QStringList({"setStatus: " + CopyDone, "reported ClosingReached", "showMessage: Clear settings ?",
                          "reported SettingsKept"}));
    QCOMPARE(session->result.closingAnswer, ClosingAnswer::KeepSettings);

    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg", "02.jpg=B.JPG", "03.txt=c.txt"}));
    QCOMPARE(folderContents(f.from), QStringList({"B.JPG=B.JPG", "a.jpg=a.jpg", "c.txt=c.txt"}));
    QCOMPARE(state.sequenceNumber, 0);
    QCOMPARE(state.fileCount, 3);
    QVERIFY(!session->driver.running());
}

// What the host is given back once the run returns, whatever its status texts said.
void tst_RunDriver::resultTellsHowTheRunEnded_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<bool>("toFolderExists");
    QTest::addColumn<bool>("deleteOriginals");
    QTest::addColumn<MessageButton>("reviewAnswer");
    QTest::addColumn<RunOutcome>("outcome");
    QTest::addColumn<QList<qint32>>("counts"); // listed, copied, skipped, trashed, left

    QTest::newRow("done") << QStringList{"a.jpg", "b.jpg", ".hidden"} << true << false << MessageButton::Ok
                          << RunOutcome::Done << QList<qint32>{2, 2, 0, 0, 0};
    QTest::newRow("done/originals to the trash")
        << QStringList{"a.jpg", "b.jpg"} << true << true << MessageButton::Ok << RunOutcome::Done
        << QList<qint32>{2, 2, 0, 2, 0};
    QTest::newRow("cancelled at the review") << QStringList{"a.jpg"} << true << false << MessageButton::Cancel
                                             << RunOutcome::CancelledAtReview << QList<qint32>{1, 0, 0, 0, 0};
    QTest::newRow("refused/no files") << QStringList{} << true << false << MessageButton::Ok << RunOutcome::Refused
                                      << QList<qint32>{0, 0, 0, 0, 0};
    QTest::newRow("failed/no To folder") << QStringList{"a.jpg"} << false << false << MessageButton::Ok
                                         << RunOutcome::Failed << QList<qint32>{1, 0, 0, 0, 0};
}

void tst_RunDriver::resultTellsHowTheRunEnded()
{
    QFETCH(QStringList, sources);
    QFETCH(bool, toFolderExists);
    QFETCH(bool, deleteOriginals);
    QFETCH(MessageButton, reviewAnswer);
    QFETCH(RunOutcome, outcome);
    QFETCH(QList<qint32>, counts);

    Fixture f;
    QVERIFY(f.addSources(sources));
    if (!toFolderExists)
        QVERIFY(QDir(f.to).removeRecursively());
    RenameOptions options = f.options();
    options.deleteAfterSuccess = deleteOriginals;
    RunState state;
    const auto session =
        runWith(options, state, *m_native, [&](RecordingHost &host) { host.answers = {reviewAnswer}; });
    const RunResult &result = session->result;

    QCOMPARE(result.outcome, outcome);
    QCOMPARE((QList<qint32>{result.listed, result.copied, result.skipped, result.originalsTrashed,
                            result.originalsLeft}),
             counts);
    QVERIFY(!result.sameFolder);
}

void tst_RunDriver::filteredRun()
{
    Fixture f;
    QVERIFY(f.addSources({"a.jpg", "b.BMP", "c.png", "d"}));
    RenameOptions options = f.options();
    options.filterOn = true;
    options.filterText = QStringLiteral(".JPG , bmp,");
    options.preventOverwrite = false;
    RunState state;
    const auto session = runWith(options, state, *m_native);
    RecordingHost &host = session->host;

    QCOMPARE(host.statuses, QStringList({"Checking ...", "Filtering on file type(s)", "Preflight Check ...",
                                         "Beginning Process ...", "01", "02", CopyDone}));
    QCOMPARE(host.filterText, QStringLiteral("JPG,bmp"));
    QCOMPARE(session->result.cleanedFilterText, QStringLiteral("JPG,bmp"));
    // Every step of the cleaning is reported, before the listing's status.
    QCOMPARE(host.events.mid(0, 6),
             QStringList({"setStatus: Checking ...", "setStatus: Filtering on file type(s)",
                          "reported FilterCleaned: .JPG,bmp,", "reported FilterCleaned: JPG,bmp,",
                          "reported FilterCleaned: JPG,bmp", "reported ExtensionCleaned: "}));
    QCOMPARE(state.filePattern, QStringLiteral("*.JPG;*.bmp"));
    QVERIFY(host.messages.at(0).text.contains("\r\nOnly files of type(s) : *.JPG;*.bmp will be renamed\r\n"));
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg", "02.bmp=b.BMP"}));
}

void tst_RunDriver::cancelAtReview_data()
{
    QTest::addColumn<MessageButton>("clearAnswer");
    QTest::addColumn<QStringList>("closingEvents");
    QTest::addColumn<bool>("foldersKept");
    QTest::newRow("keep settings")
        << MessageButton::No
        << QStringList{"reported ClosingReached", "showMessage: Clear settings ?", "reported SettingsKept"} << true;
    QTest::newRow("clear settings")
        << MessageButton::Yes
        << QStringList{"reported ClosingReached", "showMessage: Clear settings ?", "reported SettingsCleared"} << false;
}

void tst_RunDriver::cancelAtReview()
{
    QFETCH(MessageButton, clearAnswer);
    QFETCH(QStringList, closingEvents);
    QFETCH(bool, foldersKept);

    Fixture f;
    QVERIFY(f.addSources({"a.jpg"}));
    RenameOptions options = f.options();
    options.lastFromFolder = f.from;
    options.lastToFolder = f.to;
    RunState state;
    state.sequenceNumber = 7;
    const auto session = runWith(options, state, *m_native, [&](RecordingHost &host) {
        host.answers = {MessageButton::Cancel, clearAnswer};
    });
    RecordingHost &host = session->host;

    QCOMPARE(host.statuses, QStringList({"Checking ...", "Preflight Check ...", ""}));
    QCOMPARE(host.events.mid(host.events.indexOf("showMessage: Review before proceeding ...") + 2), closingEvents);
    // What the window then does with the folders, shown and stored, its own tests show.
    QCOMPARE(session->result.closingAnswer, foldersKept ? ClosingAnswer::KeepSettings : ClosingAnswer::ClearSettings);
    QCOMPARE(state.sequenceNumber, 0);
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg"}));
    QVERIFY(folderEntries(f.to).isEmpty());
}

void tst_RunDriver::refusals_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("fromExists");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("empty folder") << 0 << "" << true << "There are no files in ";
    QTest::newRow("no file of the filtered types") << 3 << "png" << true << "There are no files in ";
    QTest::newRow("missing From folder") << 0 << "" << false << "There are no files in ";
    QTest::newRow("10,000 files") << 10000 << "" << true << "There exceeds the limit of 9,999 files in ";
}

void tst_RunDriver::refusals()
{
    QFETCH(int, files);
    QFETCH(QString, filter);
    QFETCH(bool, fromExists);
    QFETCH(QString, prompt);

    Fixture f;
    for (int i = 0; i < files; ++i)
        QVERIFY(writeFile(f.from + QString::number(i) + QStringLiteral(".jpg"), "x"));
    RenameOptions options = f.options();
    if (!fromExists)
        options.fromFolder = f.root.filePath(QStringLiteral("missing/"));
    options.filterOn = !filter.isEmpty();
    options.filterText = filter;
    RunState state;
    const auto session = runWith(options, state, *m_native);
    RecordingHost &host = session->host;

    QCOMPARE(host.messages.size(), 1);
    const MessageBoxRequest refusal{prompt + options.fromFolder, QStringLiteral("Quillet"), MessageButtons::Ok,
                                    MessageButton::Ok, MessageIcon::None, {}};
    QVERIFY(host.messages.at(0) == refusal);
    QCOMPARE(host.statuses.last(), ErrorStatus);
    QVERIFY(!host.events.contains("reported ClosingReached"));
    QCOMPARE(session->result.closingAnswer, ClosingAnswer::NotAsked);
    QVERIFY(!host.events.contains("reported SettingsKept") && !host.events.contains("reported SettingsCleared"));
    QVERIFY(folderEntries(f.to).isEmpty());
}

void tst_RunDriver::limitAcceptsExactly9999()
{
    Fixture f;
    for (int i = 0; i < 9999; ++i)
        QVERIFY(writeFile(f.from + QString::number(i), "x"));
    RenameOptions options = f.options();
    RunState state;
    const auto session = runWith(options, state, *m_native, [&](RecordingHost &host) {
        host.answers = {MessageButton::Cancel};
    });
    RecordingHost &host = session->host;

    QCOMPARE(host.messages.size(), 2);
    QCOMPARE(host.messages.at(0).title, QStringLiteral("Review before proceeding ..."));
    QCOMPARE(state.fileCount, 9999);
    QVERIFY(folderEntries(f.to).isEmpty());
}

void tst_RunDriver::hugeFolderIsRefusedFromItsFirstFiles()
{
    Fixture f;
    for (int i = 0; i < 12000; ++i)
        QVERIFY(writeFile(f.from + QString::number(i) + QStringLiteral(".jpg"), ""));
    RenameOptions options = f.options();
    RunState state;
    FaultFileSystem fileSystem(*m_native);
    const auto session = runWith(options, state, fileSystem);
    RecordingHost &host = session->host;

    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages.at(0).text, QStringLiteral("There exceeds the limit of 9,999 files in ") + f.from);
    QCOMPARE(session->result.outcome, RunOutcome::Refused);
    QCOMPARE(session->result.listed, 10000);
    QCOMPARE(fileSystem.listings, 1);
    QCOMPARE(fileSystem.filesListed, 10000);
    QCOMPARE(fileSystem.attributeReads, 0);
    QVERIFY(folderEntries(f.to).isEmpty());
}

void tst_RunDriver::names_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<ExtensionMode>("mode");
    QTest::addColumn<QString>("extensionText"); // as typed
    QTest::addColumn<bool>("limitZeros");
    QTest::addColumn<bool>("preventOverwrite");
    QTest::addColumn<QStringList>("toFolder"); // name=content afterwards
    QTest::addColumn<QString>("cleanedExtension");

    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QStringLiteral("s%1.jpg").arg(i, 2, 10, QChar(u'0'));
    QTest::newRow("prefix with trailing space/12 files") << twelve << QStringList() << "Trip " << ExtensionMode::Maintain
        << "" << true << true
        << QStringList{"Trip 01.jpg=s01.jpg", "Trip 02.jpg=s02.jpg", "Trip 03.jpg=s03.jpg", "Trip 04.jpg=s04.jpg",
                       "Trip 05.jpg=s05.jpg", "Trip 06.jpg=s06.jpg", "Trip 07.jpg=s07.jpg", "Trip 08.jpg=s08.jpg",
                       "Trip 09.jpg=s09.jpg", "Trip 10.jpg=s10.jpg", "Trip 11.jpg=s11.jpg", "Trip 12.jpg=s12.jpg"}
        << "";
    QTest::newRow("no limit/9 files") << QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i"} << QStringList()
        << "" << ExtensionMode::Maintain << "" << false << true
        << QStringList{"00001=a", "00002=b", "00003=c", "00004=d", "00005=e", "00006=f", "00007=g", "00008=h", "00009=i"}
        << "";
    QTest::newRow("maintain/name without dot after one with") << QStringList{"a.JPG", "README"} << QStringList() << ""
        << ExtensionMode::Maintain << "" << true << true << QStringList{"01.jpg=a.JPG", "02=README"} << "";
    QTest::newRow("maintain/last dot and dot file") << QStringList{"a.tar.GZ", "b..profile"} << QStringList() << "x"
        << ExtensionMode::Maintain << "" << true << true << QStringList{"x01.gz=a.tar.GZ", "x02.profile=b..profile"}
        << "";
    QTest::newRow("replace/typed .Txt") << QStringList{"a.jpg", "b"} << QStringList() << "" << ExtensionMode::Replace
        << ".Txt" << true << true << QStringList{"01.txt=a.jpg", "02.txt=b"} << "Txt";
    QTest::newRow("remove") << QStringList{"a.jpg", "b.png"} << QStringList() << "" << ExtensionMode::Remove << ".x"
        << true << true << QStringList{"01=a.jpg", "02=b.png"} << "x";
    QTest::newRow("prevent overwrite/numbers used up") << QStringList{"a.jpg", "b.jpg", "c.jpg"}
        << QStringList{"01.jpg", "02.jpg", "04.jpg"} << "" << ExtensionMode::Maintain << "" << true << true
        << QStringList{"01.jpg=old:01.jpg", "02.jpg=old:02.jpg", "03.jpg=a.jpg", "04.jpg=old:04.jpg",
                       "05.jpg=b.jpg", "06.jpg=c.jpg"}
        << "";
    QTest::newRow("prevent overwrite/two taken") << QStringList{"a.jpg", "b.jpg"} << QStringList{"01.jpg", "02.jpg"}
        << "" << ExtensionMode::Maintain << "" << true << true
        << QStringList{"01.jpg=old:01.jpg", "02.jpg=old:02.jpg", "03.jpg=a.jpg", "04.jpg=b.jpg"} << "";
    QTest::newRow("overwrite allowed/two replaced") << QStringList{"a.jpg", "b.jpg"} << QStringList{"01.jpg", "02.jpg"}
        << "" << ExtensionMode::Maintain << "" << true << false << QStringList{"01.jpg=a.jpg", "02.jpg=b.jpg"} << "";
}

void tst_RunDriver::names()
{
    QFETCH(QStringList, sources);
    QFETCH(QStringList, existing);
    QFETCH(QString, prefix);
    QFETCH(ExtensionMode, mode);
    QFETCH(QString, extensionText);
    QFETCH(bool, limitZeros);
    QFETCH(bool, preventOverwrite);
    QFETCH(QStringList, toFolder);
    QFETCH(QString, cleanedExtension);

    Fixture f;
    QVERIFY(f.addSources(sources));
    QVERIFY(f.addExisting(existing));
    RenameOptions options = f.options();
    options.filePrefix = prefix;
    options.extensionMode = mode;
    options.extensionText = extensionText;
    options.limitZeros = limitZeros;
    options.preventOverwrite = preventOverwrite;
    RunState state;
    const auto session = runWith(options, state, *m_native);
    RecordingHost &host = session->host;

    QCOMPARE(host.statuses.last(), CopyDone);
    QCOMPARE(folderContents(f.to), toFolder);
    QCOMPARE(host.extensionText, cleanedExtension);
}

void tst_RunDriver::sameFolder_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<bool>("preventOverwrite");
    QTest::addColumn<QString>("lastStatus");
    QTest::addColumn<QStringList>("folder");
    QTest::newRow("prevent overwrite/sources hold the first numbers") << QStringList{"01.jpg", "02.jpg"} << true
        << RenameDone << QStringList{"01.jpg=01.jpg", "02.jpg=02.jpg", "03.jpg=01.jpg", "04.jpg=02.jpg"};
    QTest::newRow("originals stay beside their copies") << QStringList{"a.jpg", "b.jpg"} << true << RenameDone
        << QStringList{"01.jpg=a.jpg", "02.jpg=b.jpg", "a.jpg=a.jpg", "b.jpg=b.jpg"};
    QTest::newRow("overwrite allowed/new name is the source's own") << QStringList{"01.jpg"} << false << ErrorStatus
        << QStringList{"01.jpg=01.jpg"};
}

void tst_RunDriver::sameFolder()
{
    QFETCH(QStringList, sources);
    QFETCH(bool, preventOverwrite);
    QFETCH(QString, lastStatus);
    QFETCH(QStringList, folder);

    Fixture f;
    QVERIFY(f.addSources(sources));
    RenameOptions options = f.options();
    options.toFolder = f.from;
    options.preventOverwrite = preventOverwrite;
    RunState state;
    const auto session = runWith(options, state, *m_native);
    RecordingHost &host = session->host;

    QVERIFY(state.sameFolder);
    QVERIFY(host.messages.at(0).text.startsWith("The files to be renamed are from the folder:\r\n"));
    QCOMPARE(host.statuses.last(), lastStatus);
    QCOMPARE(folderContents(f.from), folder);
}

void tst_RunDriver::folderTextsDifferingInCaseAreTwoFolders()
{
#ifdef Q_OS_WIN
    QSKIP("Windows's names ignore case: From and from are one folder there");
#endif
    Fixture f;
    QVERIFY(f.addSources({"a.jpg"}));
    QVERIFY(QDir(f.root.path()).mkdir("From"));
    RenameOptions options = f.options();
    options.toFolder = f.root.filePath("From/");
    RunState state;
    const auto session = runWith(options, state, *m_native);
    RecordingHost &host = session->host;

    QVERIFY(!state.sameFolder);
    QVERIFY(host.messages.at(0).text.startsWith("The files to be copied and renamed are from the folder:\r\n"));
    QCOMPARE(host.statuses.last(), CopyDone);
    QCOMPARE(folderContents(f.root.filePath("From")), QStringList({"01.jpg=a.jpg"}));
}

void tst_RunDriver::failures_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QStringList>("statusesAtEnd");
    QTest::addColumn<QStringList>("toFolder");
    // The copy and attribute faults are made by the decorator: as root (CI) permission bits
    // would not make them fail.
    QTest::newRow("unreadable source") << Fault::CopyOfB
        << QStringList{"02", "Changing b.jpg to {to}02.jpg", ErrorStatus} << QStringList{"01.jpg=a.jpg"};
    QTest::newRow("To folder not writable") << Fault::EveryCopy
        << QStringList{"01", "Changing a.jpg to {to}01.jpg", ErrorStatus} << QStringList();
    QTest::newRow("attribute read fails") << Fault::AttributesOfB
        << QStringList{"Changing a.jpg to {to}01.jpg", ErrorStatus} << QStringList{"01.jpg=a.jpg"};
    QTest::newRow("missing To folder") << Fault::NoToFolder
        << QStringList{"01", "Changing a.jpg to {to}01.jpg", ErrorStatus} << QStringList();
    QTest::newRow("empty filter after cleaning") << Fault::FilterOnlyDots
        << QStringList{"Checking ...", "Filtering on file type(s)", ErrorStatus} << QStringList();
}

void tst_RunDriver::failures()
{
    QFETCH(Fault, fault);
    QFETCH(QStringList, statusesAtEnd);
    QFETCH(QStringList, toFolder);

    Fixture f;
    QVERIFY(f.addSources({"a.jpg", "b.jpg", "c.jpg"}));
    RenameOptions options = f.options();
    options.deleteAfterSuccess = false;
    FaultFileSystem fileSystem(*m_native);
    switch (fault) {
    case Fault::CopyOfB:
        fileSystem.failCopyOf = [](const std::string &from, const std::string &) { return from.ends_with("/b.jpg"); };
        break;
    case Fault::EveryCopy:
        fileSystem.failCopyOf = [](const std::string &, const std::string &) { return true; };
        break;
    case Fault::AttributesOfB:
        fileSystem.failAttributesOf = [](const std::string &path) { return path.ends_with("/b.jpg"); };
        break;
    case Fault::NoToFolder:
        QVERIFY(QDir(f.to).removeRecursively());
        break;
    case Fault::FilterOnlyDots:
        options.filterOn = true;
        options.filterText = QStringLiteral(". .");
        break;
    }
    RunState state;
    const auto session = runWith(options, state, fileSystem);
    RecordingHost &host = session->host;

    statusesAtEnd.replaceInStrings(QStringLiteral("{to}"), f.to);
    QCOMPARE(host.statuses.mid(host.statuses.size() - statusesAtEnd.size()), statusesAtEnd);
    QVERIFY(!host.events.contains("reported ClosingReached"));
    QVERIFY(!host.events.contains("showMessage: Clear settings ?"));
    QCOMPARE(session->result.closingAnswer, ClosingAnswer::NotAsked);
    QVERIFY(!host.events.contains("reported SettingsKept") && !host.events.contains("reported SettingsCleared"));
    if (QFileInfo::exists(f.to))
        QCOMPARE(folderContents(f.to), toFolder);
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg", "b.jpg=b.jpg", "c.jpg=c.jpg"}));
}

void tst_RunDriver::vanishingSource()
{
    Fixture f;
    QVERIFY(f.addSources({"a.jpg", "b.jpg", "c.jpg"}));
    RenameOptions options = f.options();
    RunState state;
    const auto session = runWith(options, state, *m_native, [&](RecordingHost &host) {
        host.onProcessEvents = [&] { QFile::remove(f.from + "b.jpg"); };
    });
    RecordingHost &host = session->host;

    QCOMPARE(host.statuses.last(), ErrorStatus);
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg"}));
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg", "c.jpg=c.jpg"}));
}

void tst_RunDriver::deleteSendsOriginalsToTrash()
{
    Fixture f;
    QVERIFY(f.addSources({"a.jpg", "b.jpg", "ro.jpg"}));
    QVERIFY(makeReadOnly(f.from + "ro.jpg"));
    RenameOptions options = f.options();
    options.deleteAfterSuccess = true;
    RunState state;
    const auto session = runWith(options, state, *m_native);
    RecordingHost &host = session->host;

    QCOMPARE(host.statuses.mid(3), QStringList({"01", "Changing a.jpg to " + f.to + "01.jpg", "Deleting " + f.from + "a.jpg",
                                                "02", "Changing b.jpg to " + f.to + "02.jpg", "Deleting " + f.from + "b.jpg",
                                                "03", "Changing ro.jpg to " + f.to + "03.jpg", "Deleting " + f.from + "ro.jpg",
                                                CopyDone}));
    // The read-only file is skipped: it keeps its number and its place. One that carries
    // another attribute too is renamed like any other.
    if (whyNotReadOnlyAlone(f.from + "ro.jpg").isEmpty()) {
        QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg", "02.jpg=b.jpg"}));
        QCOMPARE(folderContents(f.from), QStringList({"ro.jpg=ro.jpg"}));
    } else {
        QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg", "02.jpg=b.jpg", "03.jpg=ro.jpg"}));
        QCOMPARE(folderContents(f.from), QStringList());
    }
#ifndef Q_OS_WIN // Windows's recycle bin is the system's, which a test cannot look into.
    QCOMPARE(readFile(m_home.trash() + "/files/a.jpg"), QByteArray("a.jpg"));
    QCOMPARE(readFile(m_home.trash() + "/files/b.jpg"), QByteArray("b.jpg"));
#endif
}

#ifndef Q_OS_WIN
// The copies are made, yet originals that no trash takes stay beside them: the run takes its
// error ending, without the completion text and the question that follows it.
void tst_RunDriver::originalsNoTrashTakesEndInError()
{
    Fixture f;
    QVERIFY(f.addSources({"a.jpg", "b.jpg"}));
    const BlockedTrash blocked(m_home);
    QVERIFY(blocked.isValid());

    const std::unique_ptr<platform::FileSystem> fileSystem = platform::makeNativeFileSystem();
    RenameOptions options = f.options();
    options.deleteAfterSuccess = true;
    RunState state;
    const auto session = runWith(options, state, *fileSystem);
    const RecordingHost &host = session->host;
    const RunResult &result = session->result;

    QCOMPARE(result.outcome, RunOutcome::Failed);
    QCOMPARE(result.originalsTrashed, 0);
    QCOMPARE(result.originalsLeft, 2);
    QVERIFY2(result.originalsLeftReason.startsWith(f.from + "b.jpg: "), qPrintable(result.originalsLeftReason));
    QVERIFY2(result.originalsLeftReason.contains("Trash is not a folder"), qPrintable(result.originalsLeftReason));
    QCOMPARE(host.statuses.last(), statustext::errorEnding());
    QVERIFY(!host.statuses.contains(CopyDone));
    QVERIFY(!host.events.contains("reported ClosingReached"));
    QVERIFY(!host.events.contains("showMessage: Clear settings ?"));
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg", "02.jpg=b.jpg"}));
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg", "b.jpg=b.jpg"}));
}
#endif

void tst_RunDriver::numberingAfterErrorAndAfterCompletion()
{
    Fixture f;
    QVERIFY(f.addSources({"a.jpg", "b.jpg"}));
    RenameOptions options = f.options();
    RunState state;
    FaultFileSystem fileSystem(*m_native);
    fileSystem.failCopyOf = [](const std::string &from, const std::string &) { return from.ends_with("/b.jpg"); };
    const auto session = runWith(options, state, fileSystem);
    RecordingHost &host = session->host;
    QCOMPARE(host.statuses.last(), ErrorStatus);
    QCOMPARE(state.sequenceNumber, 2);

    // The next run goes on from where the failed one stopped, then ends and starts over.
    fileSystem.failCopyOf = nullptr;
    QVERIFY(QDir(f.to).removeRecursively() && QDir().mkpath(f.to));
    session->driver.run(options, state);
    QCOMPARE(folderContents(f.to), QStringList({"03.jpg=a.jpg", "04.jpg=b.jpg"}));
    QCOMPARE(state.sequenceNumber, 0);

    QVERIFY(QDir(f.to).removeRecursively() && QDir().mkpath(f.to));
    session->driver.run(options, state);
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg", "02.jpg=b.jpg"}));
}

void tst_RunDriver::filesystemCallsPerFile()
{
    Fixture f;
    QVERIFY(f.addSources({"a.jpg", "b.jpg", "c.jpg"}));
    QVERIFY(f.addExisting({"01.jpg", "02.jpg", "04.jpg"}));
    RenameOptions options = f.options();
    RunState state;
    FaultFileSystem fileSystem(*m_native);
    // The plan in the review's details asks the same questions as the run, once, before it.
    int readsAtReview = -1, testsAtReview = -1;
    const auto session = runWith(options, state, fileSystem, [&](RecordingHost &host) {
        host.onShowMessage = [&](const MessageBoxRequest &) {
            if (readsAtReview < 0) {
                readsAtReview = fileSystem.attributeReads;
                testsAtReview = fileSystem.existenceTests;
            }
        };
    });
    RecordingHost &host = session->host;

    QCOMPARE(host.statuses.last(), CopyDone);
    QCOMPARE(fileSystem.listings, 1);
    QCOMPARE(readsAtReview, 3);
    QCOMPARE(testsAtReview, 6);
    QCOMPARE(fileSystem.attributeReads - readsAtReview, 3);
    QCOMPARE(fileSystem.existenceTests - testsAtReview, 6); // 01, 02, 03 | 04, 05 | 06
    QCOMPARE(fileSystem.copies, 3);
}

// The plan and the run work from one reading of the To folder; only a To folder that
// changed at the review, or was made after it, is read again, and its new file is then
// seen as the run always saw it.
void tst_RunDriver::toFolderIsReadOncePerRun_data()
{
    QTest::addColumn<bool>("showsPlan");
    QTest::addColumn<MessageButton>("reviewAnswer");
    QTest::addColumn<bool>("preventOverwrite");
    QTest::addColumn<QString>("putAtReview"); // a file another program puts in the To folder
    QTest::addColumn<bool>("toFolderMissing"); // and made by the run
    QTest::addColumn<int>("reads");
    QTest::addColumn<QStringList>("toAfter");

    QTest::newRow("run with its plan") << true << MessageButton::Ok << true << "" << false << 1
                                       << QStringList{"01.jpg=old:01.jpg", "02.jpg=a.jpg", "03.jpg=b.jpg"};
    QTest::newRow("dry run") << true << MessageButton::Cancel << true << "" << false << 1
                             << QStringList{"01.jpg=old:01.jpg"};
    QTest::newRow("run without a plan") << false << MessageButton::Ok << true << "" << false << 1
                                        << QStringList{"01.jpg=old:01.jpg", "02.jpg=a.jpg", "03.jpg=b.jpg"};
    QTest::newRow("file put there at the review") << true << MessageButton::Ok << true << "02.jpg" << false << 2
        << QStringList{"01.jpg=old:01.jpg", "02.jpg=intruder", "03.jpg=a.jpg", "04.jpg=b.jpg"};
    QTest::newRow("file put there at the review/overwriting allowed")
        << true << MessageButton::Ok << false << "02.jpg" << false << 2
        << QStringList{"01.jpg=a.jpg", "02.jpg=b.jpg"};
    QTest::newRow("To folder made by the run") << true << MessageButton::Ok << true << "" << true << 1
                                               << QStringList{"01.jpg=a.jpg", "02.jpg=b.jpg"};
}

void tst_RunDriver::toFolderIsReadOncePerRun()
{
    QFETCH(bool, showsPlan);
    QFETCH(MessageButton, reviewAnswer);
    QFETCH(bool, preventOverwrite);
    QFETCH(QString, putAtReview);
    QFETCH(bool, toFolderMissing);
    QFETCH(int, reads);
    QFETCH(QStringList, toAfter);

    Fixture f;
    QVERIFY(f.addSources({"a.jpg", "b.jpg"}));
    if (toFolderMissing)
        QVERIFY(QDir(f.to).removeRecursively());
    else
        QVERIFY(f.addExisting({"01.jpg"}));
    // Folders written a moment ago tell nothing by their times; these were written before.
#ifdef _WIN32
    QSKIP("a folder's times cannot be set through the C++ library on Windows");
#endif
    for (const QString &folder : {f.from, f.to}) {
        std::error_code error;
        if (QFileInfo(folder).isDir())
            std::filesystem::last_write_time(folder.toStdString(),
                                             std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1),
                                             error);
        QVERIFY(!error);
    }
    RenameOptions options = f.options();
    options.preventOverwrite = preventOverwrite;
    options.makesToFolder = toFolderMissing;
    RunState state;
    ToFolderReads fileSystem(*m_native);
    const auto session = runWith(options, state, fileSystem, [&](RecordingHost &host) {
        host.plans = showsPlan;
        host.answers = {reviewAnswer};
        host.onShowMessage = [&](const MessageBoxRequest &request) {
            if (request.buttons == MessageButtons::OkCancel && !putAtReview.isEmpty())
                QVERIFY(writeFile(f.to + putAtReview, "intruder"));
        };
    });

    QCOMPARE(fileSystem.reads, reads);
    QCOMPARE(folderContents(f.to), toAfter);
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg", "b.jpg=b.jpg"}));
    QCOMPARE(session->result.outcome,
             reviewAnswer == MessageButton::Ok ? RunOutcome::Done : RunOutcome::CancelledAtReview);
}

void tst_RunDriver::failedCopyNeverDeletesOriginal()
{
    Fixture f;
    QVERIFY(f.addSources({"a.jpg", "b.jpg", "c.jpg"}));
    RenameOptions options = f.options();
    options.deleteAfterSuccess = true;
    RunState state;
    FaultFileSystem fileSystem(*m_native);
    fileSystem.failCopyOf = [](const std::string &from, const std::string &) { return from.ends_with("/b.jpg"); };
    const auto session = runWith(options, state, fileSystem);
    RecordingHost &host = session->host;

    QCOMPARE(host.statuses.last(), ErrorStatus);
    QCOMPARE(fileSystem.trashMoves, 1);
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg"}));
    QCOMPARE(folderContents(f.from), QStringList({"b.jpg=b.jpg", "c.jpg=c.jpg"}));
}

void tst_RunDriver::notYetCopiedSourceIsNeverOverwritten_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("readOnly");
    QTest::addColumn<QString>("toText"); // how the one folder is written in the To box
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("folder");
    // a.jpg's new name p01.jpg is a later source's name.
    QTest::newRow("later source") << QStringList{"a.jpg", "b.jpg", "p01.jpg"} << "" << "same" << "p"
        << QStringList{"a.jpg=a.jpg", "b.jpg=b.jpg", "p01.jpg=p01.jpg"};
    QTest::newRow("later source/folder typed without separator") << QStringList{"a.jpg", "b.jpg", "p01.jpg"} << ""
        << "no separator" << "p" << QStringList{"a.jpg=a.jpg", "b.jpg=b.jpg", "p01.jpg=p01.jpg"};
    // One file on a file system that ignores case (a camera card), two files elsewhere: the
    // run refuses either way rather than guess.
    QTest::newRow("later source/other letter case") << QStringList{"a.jpg", "b.jpg", "P01.JPG"} << "" << "same" << "p"
        << QStringList{"P01.JPG=P01.JPG", "a.jpg=a.jpg", "b.jpg=b.jpg"};
    // The skipped read-only 02.jpg keeps number 1, so a.jpg would take 02.jpg, which was never copied.
    QTest::newRow("read-only file skipped, never copied") << QStringList{"02.jpg", "a.jpg", "b.jpg"} << "02.jpg"
        << "same" << "" << QStringList{"02.jpg=02.jpg", "a.jpg=a.jpg", "b.jpg=b.jpg"};
}

void tst_RunDriver::notYetCopiedSourceIsNeverOverwritten()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, readOnly);
    QFETCH(QString, toText);
    QFETCH(QString, prefix);
    QFETCH(QStringList, folder);

    Fixture f;
    QVERIFY(f.addSources(sources));
    if (!readOnly.isEmpty()) {
        QVERIFY(makeReadOnly(f.from + readOnly));
        if (const QString why = whyNotReadOnlyAlone(f.from + readOnly); !why.isEmpty())
            QSKIP(qPrintable(why));
    }
    RenameOptions options = f.options();
    options.toFolder = toText == "same" ? f.from : f.from.chopped(1);
    options.filePrefix = prefix;
    options.preventOverwrite = false;
    options.deleteAfterSuccess = true;
    RunState state;
    const auto session = runWith(options, state, *m_native);
    RecordingHost &host = session->host;

    QCOMPARE(host.statuses.last(), ErrorStatus);
    QCOMPARE(folderContents(f.from), folder);
}

void tst_RunDriver::fileAppearingAtTargetIsNotClobbered()
{
    Fixture f;
    QVERIFY(f.addSources({"a.jpg", "b.jpg"}));
    RenameOptions options = f.options();
    RunState state;
    FaultFileSystem fileSystem(*m_native);
    bool appeared = false;
    fileSystem.beforeCopy = [&](const std::string &, const std::string &to) {
        if (!appeared)
            appeared = writeFile(QString::fromStdString(to), "intruder");
    };
    const auto session = runWith(options, state, fileSystem);
    RecordingHost &host = session->host;

    QVERIFY(appeared);
    QCOMPARE(host.statuses.mid(3, 5), QStringList({"01", "Changing a.jpg to " + f.to + "01.jpg",
                                                   "02", "Changing a.jpg to " + f.to + "02.jpg", "03"}));
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=intruder", "02.jpg=a.jpg", "03.jpg=b.jpg"}));
}

// After the run has begun, before its existence test of that name: the file system may
// still answer from what the To folder held at the start; the copy must find out itself.
void tst_RunDriver::fileAppearingDuringTheRunIsNotClobbered()
{
    Fixture f;
    QVERIFY(f.addSources({"a.jpg", "b.jpg"}));
    RenameOptions options = f.options();
    RunState state;
    RecordingHost host(options);
    FaultFileSystem fileSystem(*m_native);
    bool appeared = false;
    host.onProcessEvents = [&] {
        if (!appeared && QFile::exists(f.to + "01.jpg"))
            appeared = writeFile(f.to + "02.jpg", "intruder");
    };
    RunDriver driver(host, fileSystem);

    driver.run(options, state);

    QVERIFY(appeared);
    QCOMPARE(host.statuses.last(), CopyDone);
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg", "02.jpg=intruder", "03.jpg=b.jpg"}));
}

void tst_RunDriver::newNameStaysInsideToFolder_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<ExtensionMode>("mode");
    QTest::addColumn<QString>("extension");
    QTest::newRow("prefix climbing out") << "../" << ExtensionMode::Maintain << "";
    QTest::newRow("prefix naming a subfolder") << "sub/" << ExtensionMode::Maintain << "";
    QTest::newRow("extension with a separator") << "" << ExtensionMode::Replace << "d/x";
}

void tst_RunDriver::newNameStaysInsideToFolder()
{
    QFETCH(QString, prefix);
    QFETCH(ExtensionMode, mode);
    QFETCH(QString, extension);

    Fixture f;
    QVERIFY(f.addSources({"a.jpg"}));
    QVERIFY(writeFile(f.root.filePath("01.jpg"), "victim"));
    QVERIFY(QDir(f.to).mkdir("sub"));
    QVERIFY(QDir(f.to).mkdir("01.d"));
    RenameOptions options = f.options();
    options.filePrefix = prefix;
    options.extensionMode = mode;
    options.extensionText = extension;
    options.preventOverwrite = false;
    RunState state;
    const auto session = runWith(options, state, *m_native);
    RecordingHost &host = session->host;

    QCOMPARE(host.statuses.mid(2), QStringList({"Beginning Process ...", ErrorStatus}));
    QCOMPARE(readFile(f.root.filePath("01.jpg")), QByteArray("victim"));
    QCOMPARE(folderEntries(f.to), QStringList({"01.d", "sub"}));
    QVERIFY(folderEntries(f.to + "sub").isEmpty());
    QVERIFY(folderEntries(f.to + "01.d").isEmpty());
}

void tst_RunDriver::folderTextsWithoutTrailingSeparator()
{
    Fixture f;
    QVERIFY(f.addSources({"a.jpg"}));
    RenameOptions options = f.options();
    options.fromFolder = f.from.chopped(1);
    options.toFolder = f.to.chopped(1);
    options.deleteAfterSuccess = true;
    RunState state;
    const auto session = runWith(options, state, *m_native);
    RecordingHost &host = session->host;

    QCOMPARE(host.statuses.last(), CopyDone);
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg"}));
    QCOMPARE(folderEntries(f.root.path()), QStringList({"from", "to"}));
    QVERIFY(host.messages.at(0).text.contains("\r\n" + f.to.chopped(1) + "\r\n"));
    // The status names the paths the run really uses, inside the two folders.
    QVERIFY(host.statuses.contains("Changing a.jpg to " + f.to + "01.jpg"));
    QVERIFY(host.statuses.contains("Deleting " + f.from + "a.jpg"));
}

void tst_RunDriver::secondClickDuringRunDoesNothing()
{
    Fixture f;
    QVERIFY(f.addSources({"a.jpg", "b.jpg"}));
    RenameOptions options = f.options();
    RunState state;
    RecordingHost host(options);
    RunDriver driver(host, *m_native);
    int clicks = 0;
    host.onProcessEvents = [&] {
        if (clicks++ < 2)
            driver.run(options, state);
    };

    driver.run(options, state);

    QVERIFY(clicks >= 2);
    QCOMPARE(host.statuses.count("Checking ..."), 1);
    QCOMPARE(host.messages.size(), 2);
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg", "02.jpg=b.jpg"}));
    QVERIFY(!driver.running());
}

void tst_RunDriver::editsDuringRunApplyToNextRun()
{
    Fixture f;
    QVERIFY(f.addSources({"a.jpg", "b.jpg", "c.jpg"}));
    RenameOptions options = f.options();
    options.extensionText = QStringLiteral(".png ");
    RunState state;
    const auto session = runWith(options, state, *m_native, [&](RecordingHost &host) {
        host.onProcessEvents = [&] {
            options.filePrefix = QStringLiteral("edited");
            options.deleteAfterSuccess = true;
            options.preventOverwrite = false;
            options.toFolder = f.from;
            state.sequenceNumber = 0; // as a reset of the options does
        };
    });
    RecordingHost &host = session->host;

    QCOMPARE(host.statuses.last(), CopyDone);
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg", "02.jpg=b.jpg", "03.jpg=c.jpg"}));
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg", "b.jpg=b.jpg", "c.jpg=c.jpg"}));
    // The run's own write-back still reaches the window.
    QCOMPARE(host.extensionText, QStringLiteral("png"));
    QCOMPARE(session->result.cleanedExtensionText, QStringLiteral("png"));
}

void tst_RunDriver::closingWindowStopsRunAtOnce()
{
    Fixture f;
    QVERIFY(f.addSources({"a.jpg", "b.jpg", "c.jpg"}));
    RenameOptions options = f.options();
    options.deleteAfterSuccess = true;
    RunState state;
    const auto session = runWith(options, state, *m_native, [&](RecordingHost &host) {
        host.onProcessEvents = [&] { host.stop = true; };
    });
    RecordingHost &host = session->host;

    QCOMPARE(host.statuses.mid(3), QStringList({"01", "Changing a.jpg to " + f.to + "01.jpg"}));
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(session->result.closingAnswer, ClosingAnswer::NotAsked);
    QVERIFY(!host.events.contains("reported SettingsKept") && !host.events.contains("reported SettingsCleared"));
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg"}));
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg", "b.jpg=b.jpg", "c.jpg=c.jpg"}));
    QVERIFY(!session->driver.running());
}

void tst_RunDriver::closingWindowAbandonsLongCopy()
{
    Fixture f;
    const QByteArray big(64 * 1024 * 1024, 'v');
    QVERIFY(writeFile(f.from + "big.mov", big));
    RenameOptions options = f.options();
    options.deleteAfterSuccess = true;
    RunState state;
    const auto session = runWith(options, state, *m_native, [&](RecordingHost &host) {
        host.onProcessEvents = [&] { host.stop = true; };
    });
    RecordingHost &host = session->host;

    QVERIFY(host.pumps >= 1);
    QCOMPARE(host.statuses.last(), "Changing big.mov to " + f.to + "01.mov");
    QCOMPARE(host.messages.size(), 1);
    QVERIFY(folderEntries(f.to).isEmpty());
    QCOMPARE(readFile(f.from + "big.mov"), big);
}

// Planning thousands of files, or a To folder full of taken names, gives the window its
// turns; closing it then ends the run before the review, with nothing done.
void tst_RunDriver::closingWindowDuringThePlan_data()
{
    QTest::addColumn<int>("sources");
    QTest::addColumn<int>("taken");
    QTest::newRow("many files") << 200 << 0;
    QTest::newRow("many taken names") << 2 << 99;
}

void tst_RunDriver::closingWindowDuringThePlan()
{
    QFETCH(int, sources);
    QFETCH(int, taken);

    Fixture f;
    QStringList names;
    for (int i = 1; i <= sources; ++i)
        names << QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar(u'0'));
    QVERIFY(f.addSources(names));
    QStringList takenNames;
    for (int i = 1; i <= taken; ++i)
        takenNames << QStringLiteral("%1.jpg").arg(i, 2, 10, QChar(u'0'));
    QVERIFY(f.addExisting(takenNames));
    const QStringList toBefore = folderContents(f.to);
    RenameOptions options = f.options();
    options.preventOverwrite = true;
    options.deleteAfterSuccess = true;
    RunState state;
    RecordingHost host(options);
    host.onProcessEvents = [&] { host.stop = true; };
    FaultFileSystem fileSystem(*m_native);
    RunDriver driver(host, fileSystem);

    const RunResult result = driver.run(options, state);

    QCOMPARE(host.pumps, 1);
    QCOMPARE(host.messages.size(), 0);
    QCOMPARE(fileSystem.copies, 0);
    QCOMPARE(fileSystem.trashMoves, 0);
    QCOMPARE(result.closingAnswer, ClosingAnswer::NotAsked);
    QVERIFY(!host.events.contains("reported SettingsKept") && !host.events.contains("reported SettingsCleared"));
    QCOMPARE(folderContents(f.to), toBefore);
    QCOMPARE(folderEntries(f.from).size(), sources);
    QVERIFY(!driver.running());
}

void tst_RunDriver::closingWindowWhileWalkingTakenNames_data()
{
    QTest::addColumn<int>("closeAtPump");
    QTest::addColumn<QStringList>("statusesAfterStart"); // {to} stands for the To folder
    QTest::newRow("closed at the first taken name") << 1 << QStringList{"01", "Changing a.jpg to {to}01.jpg"};
    QTest::newRow("closed deep in the taken names")
        << 3 << QStringList{"01", "Changing a.jpg to {to}01.jpg", "02", "Changing a.jpg to {to}02.jpg",
                            "03", "Changing a.jpg to {to}03.jpg"};
}

void tst_RunDriver::closingWindowWhileWalkingTakenNames()
{
    QFETCH(int, closeAtPump);
    QFETCH(QStringList, statusesAfterStart);

    Fixture f;
    QVERIFY(f.addSources({"a.jpg", "b.jpg"}));
    QStringList taken;
    QStringList toBefore;
    for (int i = 1; i <= 30; ++i) {
        const QString name = QStringLiteral("%1.jpg").arg(i, 2, 10, QChar(u'0'));
        taken << name;
        toBefore << name + QStringLiteral("=old:") + name;
    }
    QVERIFY(f.addExisting(taken));
    RenameOptions options = f.options();
    options.preventOverwrite = true;
    options.deleteAfterSuccess = true;
    RunState state;
    FaultFileSystem fileSystem(*m_native);
    int testsAtReview = -1;
    const auto session = runWith(options, state, fileSystem, [&](RecordingHost &host) {
        host.onProcessEvents = [&] {
            if (host.pumps == closeAtPump)
                host.stop = true;
        };
        host.onShowMessage = [&](const MessageBoxRequest &) {
            if (testsAtReview < 0)
                testsAtReview = fileSystem.existenceTests;
        };
    });
    RecordingHost &host = session->host;

    statusesAfterStart.replaceInStrings(QStringLiteral("{to}"), f.to);
    QCOMPARE(host.statuses.mid(3), statusesAfterStart);
    QCOMPARE(host.pumps, closeAtPump);
    QCOMPARE(fileSystem.existenceTests - testsAtReview, closeAtPump);
    QCOMPARE(fileSystem.copies, 0);
    QCOMPARE(fileSystem.trashMoves, 0);
    QCOMPARE(host.messages.size(), 1);
    QVERIFY(!host.events.contains("reported ClosingReached"));
    QCOMPARE(session->result.closingAnswer, ClosingAnswer::NotAsked);
    QVERIFY(!host.events.contains("reported SettingsKept") && !host.events.contains("reported SettingsCleared"));
    QCOMPARE(folderContents(f.to), toBefore);
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg", "b.jpg=b.jpg"}));
    QVERIFY(!session->driver.running());
}

QTEST_GUILESS_MAIN(tst_RunDriver)
#include "tst_rundriver.moc"
