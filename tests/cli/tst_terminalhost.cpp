#include "cli/exitcodes.h"
#include "cli/terminalhost.h"
#include "cli/planformat.h"
#include "cli/terminaltext.h"

#include "support/faultfilesystem.h"
#include "support/testfiles.h"

#include "platform/filesystem.h"
#include "run/nametext.h"
#include "run/rundriver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

QByteArray readAll(std::FILE *stream)
{
    std::fflush(stream);
    std::rewind(stream);
    QByteArray bytes;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        bytes.append(buffer, qsizetype(got));
    return bytes;
}

} // namespace

class tst_TerminalHost : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void quotedName_data();
    void quotedName();
    void terminalBytes_data();
    void terminalBytes();
    void groupedCount();
    void interruptStopsAfterTheFileAtHand_data();
    void interruptStopsAfterTheFileAtHand();
    void interruptDuringACopyLetsItFinish();
    void refusalComesBeforeTheReview();
    void progressTellsTheTimeLeftByItsClock();
    void jsonString_data();
    void jsonString();

private:
    QTemporaryDir m_data;
};

void tst_TerminalHost::initTestCase()
{
    QVERIFY(m_data.isValid());
    QStandardPaths::setTestModeEnabled(true);
    qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
}

void tst_TerminalHost::quotedName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("plain") << QByteArray("Trip 01.jpg") << QByteArray("Trip 01.jpg");
    QTest::newRow("plain text beyond ASCII") << QByteArray("café 01.jpg") << QByteArray("café 01.jpg");
    // A name that would retitle the window and clear the screen.
    QTest::newRow("escape sequences") << QByteArray("\x1b]0;x\a\x1b[2J.jpg")
                                      << QByteArray("$'\\033]0;x\\a\\033[2J.jpg'");
    QTest::newRow("newline") << QByteArray("a\nb.jpg") << QByteArray("$'a\\nb.jpg'");
    QTest::newRow("quote and backslash beside a tab")
        << QByteArray("it's\\\t.jpg") << QByteArray("$'it\\'s\\\\\\t.jpg'");
    QTest::newRow("byte that is no text") << QByteArray("caf\xe9.jpg") << QByteArray("$'caf\\351.jpg'");
    QTest::newRow("C1 control") << QByteArray("a\xc2\x9b" "2J.jpg") << QByteArray("$'a\\302\\2332J.jpg'");
    QTest::newRow("delete") << QByteArray("a\x7f.jpg") << QByteArray("$'a\\177.jpg'");
}

void tst_TerminalHost::quotedName()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, shown);
    QCOMPARE(::quotedName(name.toStdString()).toUtf8(), shown);
    // The same through the text a name travels in.
    QCOMPARE(::quotedName(nameText(name.toStdString())).toUtf8(), shown);
}

void tst_TerminalHost::terminalBytes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("lineBreaks");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("lines stay lines") << QByteArray("one\ntwo\n") << true << QByteArray("one\ntwo\n");
    QTest::newRow("one line") << QByteArray("a\nb.jpg: its new name is its own") << false
                              << QByteArray("a\\nb.jpg: its new name is its own");
    QTest::newRow("escape sequence in a folder") << QByteArray("There are no files in /x/\x1b[2J/") << true
                                                  << QByteArray("There are no files in /x/\\033[2J/");
    QTest::newRow("byte that is no text") << QByteArray("/caf\xe9/") << true << QByteArray("/caf\\351/");
}

void tst_TerminalHost::terminalBytes()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, lineBreaks);
    QFETCH(QByteArray, bytes);
    QCOMPARE(::terminalBytes(nameText(text.toStdString()), lineBreaks), bytes);
}

void tst_TerminalHost::groupedCount()
{
    QCOMPARE(::groupedCount(0), QStringLiteral("0"));
    QCOMPARE(::groupedCount(999), QStringLiteral("999"));
    QCOMPARE(::groupedCount(7631), QStringLiteral("7,631"));
    QCOMPARE(::groupedCount(1234567), QStringLiteral("1,234,567"));
}

void tst_TerminalHost::interruptStopsAfterTheFileAtHand_data()
{
    QTest::addColumn<bool>("deleteOriginals");
    QTest::addColumn<int>("interruptAfter"); // files done
    QTest::addColumn<QStringList>("toAfter");
    QTest::addColumn<QByteArray>("ending");
    // The file at hand is copied whole; its original has not gone yet when the run stops.
    QTest::newRow("originals to the trash")
        << true << 2 << QStringList{"01.jpg=a.jpg", "02.jpg=b.jpg"}
        << QByteArray("Stopped: 2 copied, 1 original in the trash; quillet --undo-last-run takes them back\n");
    QTest::newRow("originals stay") << false << 1 << QStringList{"01.jpg=a.jpg"}
                                    << QByteArray("Stopped: 1 copied; quillet --undo-last-run takes them back\n");
    QTest::newRow("before the first file") << false << 0 << QStringList{} << QByteArray("Stopped: nothing copied\n");
}

void tst_TerminalHost::interruptStopsAfterTheFileAtHand()
{
    QFETCH(bool, deleteOriginals);
    QFETCH(int, interruptAfter);
    QFETCH(QStringList, toAfter);
    QFETCH(QByteArray, ending);
#ifdef _WIN32
    // Under Wine a run stopped with its originals going to the recycle bin crashes inside the
    // bin's enumeration (in Wine's shell, freeing what it did not allocate); not yet known
    // whether the fault is Wine's or the recycle-bin code's.
    if (deleteOriginals)
        QSKIP("a stopped run with originals to the recycle bin crashes in Wine's recycle bin enumeration");
#endif

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("from")) && QDir(root.path()).mkdir(QStringLiteral("to")));
    const QString from = root.filePath(QStringLiteral("from/"));
    const QString to = root.filePath(QStringLiteral("to/"));
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        QVERIFY(writeFile(from + QString::fromLatin1(name), name));

    RenameOptions options;
    options.fromFolder = from;
    options.toFolder = to;
    options.deleteAfterSuccess = deleteOriginals;
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    QVERIFY(out && err);
    TerminalHost::Terminal terminal;
    terminal.out = out;
    terminal.err = err;
    int filesDone = 0;
    terminal.interrupted = [&] { return filesDone >= interruptAfter; };
    TerminalHost::Choices choices;
    choices.yes = true;
    choices.quiet = true;
    struct CountingHost : TerminalHost {
        using TerminalHost::TerminalHost;
        int *done = nullptr;
        void fileDone(qint32 d, qint32 total, const QString &listed, const QString &newName, bool copied) override
        {
            ++*done;
            TerminalHost::fileDone(d, total, listed, newName, copied);
        }
    } host(options, choices, terminal);
    host.done = &filesDone;
    const std::unique_ptr<platform::FileSystem> fileSystem = platform::makeNativeFileSystem();
    RunDriver driver(host, *fileSystem);
    RunState state;
    const int code = host.finish(driver.run(options, state));

    QCOMPARE(code, exitcode::Interrupted);
    QCOMPARE(readAll(err), ending);
    QCOMPARE(folderContents(to), toAfter);
    std::fclose(out);
    std::fclose(err);
}

void tst_TerminalHost::interruptDuringACopyLetsItFinish()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("from")) && QDir(root.path()).mkdir(QStringLiteral("to")));
    const QString from = root.filePath(QStringLiteral("from/"));
    const QString to = root.filePath(QStringLiteral("to/"));
    // Large enough to be copied in more than one chunk, each followed by a look at the interrupt.
    const QByteArray big(4 * 1024 * 1024, 'b');
    QVERIFY(writeFile(from + "a.jpg", big) && writeFile(from + "b.jpg", "b"));

    RenameOptions options;
    options.fromFolder = from;
    options.toFolder = to;
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    QVERIFY(out && err);
    bool copying = false;
    TerminalHost::Terminal terminal;
    terminal.out = out;
    terminal.err = err;
    terminal.interrupted = [&] { return copying; };
    TerminalHost::Choices choices;
    choices.yes = true;
    choices.quiet = true;
    TerminalHost host(options, choices, terminal);
    const std::unique_ptr<platform::FileSystem> native = platform::makeNativeFileSystem();
    FaultFileSystem fileSystem(*native);
    fileSystem.beforeCopy = [&](const std::string &, const std::string &) { copying = true; };
    RunDriver driver(host, fileSystem);
    RunState state;

    QCOMPARE(host.finish(driver.run(options, state)), exitcode::Interrupted);
    QCOMPARE(readAll(err), QByteArray("Stopped: 1 copied; quillet --undo-last-run takes them back\n"));
    QCOMPARE(folderEntries(to), QStringList{"01.jpg"});
    QCOMPARE(readFile(to + "01.jpg"), big);
    std::fclose(out);
    std::fclose(err);
}

// With no terminal to ask on and no --yes, a log of both streams says first why nothing
// will happen, then what the run would have done.
void tst_TerminalHost::refusalComesBeforeTheReview()
{
    RenameOptions options;
    std::FILE *both = std::tmpfile();
    QVERIFY(both);
    TerminalHost::Terminal terminal;
    terminal.out = both;
    terminal.err = both;
    TerminalHost host(options, TerminalHost::Choices{}, terminal);
    MessageBoxRequest review;
    review.text = QStringLiteral("The review");
    review.buttons = MessageButtons::OkCancel;

    QCOMPARE(host.showMessage(review), MessageButton::Cancel);
    QCOMPARE(host.finish(RunResult{}), exitcode::Refused);
    QCOMPARE(readAll(both), QByteArray("quillet: no terminal to ask on; give --yes to proceed\nThe review\n"));
    std::fclose(both);
}

// The time left is the pace since the answer, read from the host's clock.
void tst_TerminalHost::progressTellsTheTimeLeftByItsClock()
{
    RenameOptions options;
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    QVERIFY(out && err);
    qint64 now = 1000;
    TerminalHost::Terminal terminal;
    terminal.out = out;
    terminal.err = err;
    terminal.drawsProgress = true;
    terminal.width = 200;
    terminal.clockMs = [&] { return now; };
    TerminalHost::Choices choices;
    choices.yes = true;
    TerminalHost host(options, choices, terminal);
    MessageBoxRequest review;
    review.buttons = MessageButtons::OkCancel;
    QCOMPARE(host.showMessage(review), MessageButton::Ok);

    now += 5000; // a tenth of the files in five seconds
    host.fileDone(100, 1000, QStringLiteral("a.jpg"), QStringLiteral("001.jpg"), true);

    QCOMPARE(readAll(err), QByteArray("\r[##..................] 10% 100/1,000 (45 s left) a.jpg \xe2\x86\x92 001.jpg\x1b[K"));
    std::fclose(out);
    std::fclose(err);
}

void tst_TerminalHost::jsonString_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("plain") << QByteArray("Trip 01.jpg") << QByteArray(R"("Trip 01.jpg")");
    QTest::newRow("text beyond ASCII as it is") << QByteArray("caf\xc3\xa9 \xf0\x9f\x93\xb7.jpg")
                                                << QByteArray("\"caf\xc3\xa9 \xf0\x9f\x93\xb7.jpg\"");
    QTest::newRow("quote and backslash") << QByteArray("say \"hi\" \\ no.jpg")
                                         << QByteArray(R"("say \"hi\" \\ no.jpg")");
    QTest::newRow("newline, return, tab") << QByteArray("a\nb\rc\td.jpg") << QByteArray(R"("a\nb\rc\td.jpg")");
    QTest::newRow("other control characters")
        << QByteArray("\x1b[2J\a\x7f.jpg") << QByteArray(R"("\u001b[2J\u0007\u007f.jpg")");
    QTest::newRow("line and paragraph separators")
        << QByteArray("a\xe2\x80\xa8" "b\xe2\x80\xa9.jpg") << QByteArray(R"("a\u2028b\u2029.jpg")");
    // Each byte that is no UTF-8 becomes the surrogate that stands for it.
    QTest::newRow("byte that is no text") << QByteArray("caf\xe9.jpg") << QByteArray(R"("caf\udce9.jpg")");
    QTest::newRow("cut sequence") << QByteArray("a\xe2\x80.jpg") << QByteArray(R"("a\udce2\udc80.jpg")");
    QTest::newRow("encoded surrogate is no text") << QByteArray("\xed\xb3\xa9") << QByteArray(R"("\udced\udcb3\udca9")");
    QTest::newRow("empty") << QByteArray() << QByteArray(R"("")");
}

void tst_TerminalHost::jsonString()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, json);
    QByteArray out;
    ::appendJsonString(out, name.toStdString());
    QCOMPARE(out, json);
    // A JSON reader gets the very bytes back through the text that names travel in.
    const QJsonDocument document = QJsonDocument::fromJson('[' + out + ']');
    QVERIFY(document.isArray());
    QCOMPARE(QByteArray::fromStdString(nameBytes(document.array().at(0).toString())), name);
}

QTEST_GUILESS_MAIN(tst_TerminalHost)
#include "tst_terminalhost.moc"
