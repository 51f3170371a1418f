#include "quilletprocess.h"

#include "cli/exitcodes.h"
#include "run/nametext.h"
#include "run/statustexts.h"
#include "support/inplacejob.h"
#include "support/runlockstates.h"
#include "support/testfiles.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A private world with a From and a To folder; every source holds its own name.
struct Fixture {
    QuilletWorld world;
    QString from;
    QString to;

    Fixture()
    {
        QDir(world.path("home")).mkpath(QStringLiteral("from"));
        QDir(world.path("home")).mkpath(QStringLiteral("to"));
        from = world.path("home") + QStringLiteral("/from/");
        to = world.path("home") + QStringLiteral("/to/");
    }
    bool add(const QString &folder, const QStringList &names) const
    {
        for (const QString &name : names) {
            if (!writeFile(folder + name, name.toUtf8()))
                return false;
        }
        return true;
    }
};

// The review as the window's box shows it, for a run with every option at its default.
QString defaultReview(const QString &from, const QString &to)
{
    return QStringLiteral("The files to be copied and renamed are from the folder:\n") + from
         + QStringLiteral("\n\nThe renamed files will be placed in the folder:\n") + to
         + QStringLiteral("\n\nAll file types in the folder will be renamed\n\n"
                          "File extensions of the renamed files will not be changed from their original extensions.\n\n"
                          "The renamed file's names will be pre-fixed with the string:\n\n\n"
                          "The files in your target folder will not be overwritten by accident\n\n"
                          "Original files will NOT be deleted after successfully creating renamed copies\n"
                          "The number of zeros in the generated names will be limited to reflect the current number "
                          "of files being renamed.\n");
}

} // namespace

class tst_CommandLine : public QObject {
    Q_OBJECT
private slots:
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void helpFitsEightyColumns();
    void optionSpellings_data();
    void optionSpellings();
    void runs_data();
    void runs();
    void dryRunChangesNothing_data();
    void dryRunChangesNothing();
    void dryRunOnOneTerminalKeepsItsOrder();
    void refusals_data();
    void refusals();
    void fromFolderThatListsNothing_data();
    void fromFolderThatListsNothing();
    void refusesOver9999Files();
    void causes_data();
    void causes();
    void missingToFolderIsMade();
    void renameInPlaceGivesFreedNames_data();
    void renameInPlaceGivesFreedNames();
    void namesAreBytes();
    void planForScripts();
    void countsReadAlike();
    void controlBytesAreEscaped();
    void unwritableOutputIsNoSuccess_data();
    void unwritableOutputIsNoSuccess();
    void question_data();
    void question();
    void questionNamesTheTrash();
    void questionTakesOnlyWhatIsTypedAfterIt_data();
    void questionTakesOnlyWhatIsTypedAfterIt();
    void interruptStopsBetweenFiles_data();
    void interruptStopsBetweenFiles();
    void undo_data();
    void undo();
    void undoWithNothingRecorded();
    void undoPutsBackWhatCopiesReplaced();
    void oneRunAtATime();
    void undoWithoutTheLockChangesNothing_data();
    void undoWithoutTheLockChangesNothing();
    void dryRunNeedsNoLock_data();
    void dryRunNeedsNoLock();
    void undoRefusesAJournalNotTheUsersOwn();
    void undoPutsBackATrashedLink();
    void undoPutsBackFromTheTrashNamesTheRunRecorded();
};

void tst_CommandLine::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("start");
    QTest::newRow("help") << QStringList{"--help"} << "Usage: quillet [options]\n";
    QTest::newRow("short help") << QStringList{"-h"} << "Usage: quillet [options]\n";
    QTest::newRow("version") << QStringList{"--version"} << "quillet 1.1\n";
    QTest::newRow("short version") << QStringList{"-V"} << "quillet 1.1\n";
}

void tst_CommandLine::helpAndVersionNeedNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, start);
    QuilletWorld world;
    QVERIFY(world.isValid());

    const QuilletResult result = world.run(arguments);

    QCOMPARE(result.code, exitcode::Done);
    QVERIFY2(result.out.startsWith(start), qPrintable(result.out));
    QCOMPARE(result.err, QString());
    if (!arguments.first().startsWith(QLatin1String("-V")) && arguments.first() != QLatin1String("--version")) {
        // What the default does with the originals.
        QVERIFY2(result.out.contains(QStringLiteral("The originals stay where they\nare unless --delete-originals")),
                 qPrintable(result.out));
        // The manual page names every option the program knows (in groff, "-" is "\-").
        const QString manual = QString::fromUtf8(readFile(QStringLiteral(QUILLET_MANUAL)));
        for (const char *option : {"--from", "--to", "--prefix", "--only", "--keep-extensions", "--remove-extensions",
                                   "--replace-extensions", "--no-limit-zeros", "--allow-overwrite",
                                   "--delete-originals", "--yes", "-y", "--dry-run", "-n", "--print0", "--json",
                                   "--quiet", "-q", "--undo-last-run", "--help", "--version", "-V"}) {
            QVERIFY2(result.out.contains(QLatin1String(option)), option);
            QVERIFY2(manual.contains(QString::fromLatin1(option).replace(u'-', QStringLiteral("\\-"))), option);
        }
    }
}

// Read in a terminal of 80 columns, and looked up for what a script gets back and where the
// undo's journal is.
void tst_CommandLine::helpFitsEightyColumns()
{
    QuilletWorld world;
    QVERIFY(world.isValid());

    const QuilletResult result = world.run({"--help"});

    QCOMPARE(result.code, exitcode::Done);
    const QStringList lines = result.out.split(u'\n');
    for (const QString &line : lines)
        QVERIFY2(line.toUcs4().size() <= 80, qPrintable(line));
    QVERIFY2(result.out.contains(QStringLiteral("\n\nExit codes:\n"
                                                "  0    done, or nothing to do\n"
                                                "  1    the run's error ending, an undo done only in part, a plan "
                                                "that stops\n"
                                                "  2    refused before the review: a mistyped command, a run that "
                                                "cannot start\n"
                                                "  3    answered no at the question\n"
                                                "  4    otherwise done, but standard output or error could not be "
                                                "written\n"
                                                "  129  stopped because its terminal went away (SIGHUP)\n"
                                                "  130  stopped by Ctrl-C (SIGINT)\n"
                                                "  143  stopped by the system (SIGTERM)\n\n")),
             qPrintable(result.out));
    QVERIFY2(result.out.endsWith(QStringLiteral("The journal of the last run, which --undo-last-run reads, is "
                                                "last-run in\n$XDG_STATE_HOME/quillet/ (~/.local/state/quillet/ "
                                                "when XDG_STATE_HOME is unset).\n")),
             qPrintable(result.out));
}

// Options as GNU tools take them: short ones alone or together, a long one by any start that
// names only it, its value after '=' or as the next argument whatever that looks like.
void tst_CommandLine::optionSpellings_data()
{
    QTest::addColumn<QStringList>("arguments"); // {from} and {to} stand for the folders
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString plan = QStringLiteral("a.jpg -> 01.jpg\nb.jpg -> 02.jpg\n");
    const QString hint = QStringLiteral("\nTry 'quillet --help' for more information.\n");
    QTest::newRow("short options apart") << QStringList{"--from", "{from}", "-n", "-q"} << exitcode::Done << plan << "";
    QTest::newRow("short options together") << QStringList{"--from", "{from}", "-qn"} << exitcode::Done << plan << "";
    QTest::newRow("prefixes") << QStringList{"--fr", "{from}", "--t", "{to}", "--dry", "--qu"} << exitcode::Done
                              << plan << "";
    QTest::newRow("prefix with its value after =")
        << QStringList{"--fro={from}", "--dry-r", "--q"} << exitcode::Done << plan << "";
    QTest::newRow("value that looks like an option") << QStringList{"--from", "{from}", "--pre", "--dry-run", "-nq"}
                                                     << exitcode::Done
                                                     << "a.jpg -> --dry-run01.jpg\nb.jpg -> --dry-run02.jpg\n" << "";
    QTest::newRow("short version") << QStringList{"-V"} << exitcode::Done << "quillet 1.1\n" << "";
    QTest::newRow("prefix of --version") << QStringList{"--vers"} << exitcode::Done << "quillet 1.1\n" << "";
    QTest::newRow("ambiguous prefix") << QStringList{"--from", "{from}", "--re", "txt"} << exitcode::Refused << ""
                                      << "quillet: option '--re' is ambiguous; possibilities: '--remove-extensions' "
                                         "'--replace-extensions'" + hint;
    QTest::newRow("ambiguous prefix of a flag") << QStringList{"--from", "{from}", "--d"} << exitcode::Refused << ""
                                                << "quillet: option '--d' is ambiguous; possibilities: "
                                                   "'--delete-originals' '--dry-run'" + hint;
    QTest::newRow("value for a flag") << QStringList{"--from", "{from}", "--ye=no"} << exitcode::Refused << ""
                                      << "quillet: option '--yes' doesn't allow an argument" + hint;
    QTest::newRow("prefix without its value") << QStringList{"--fr"} << exitcode::Refused << ""
                                              << "quillet: option '--from' requires an argument" + hint;
    QTest::newRow("did you mean, letters swapped") << QStringList{"--from", "{from}", "--quite"} << exitcode::Refused
                                                   << "" << "quillet: unknown option '--quite'; did you mean --quiet?"
                                                         + hint;
    QTest::newRow("did you mean, dash left out") << QStringList{"--from", "{from}", "--dryrun"} << exitcode::Refused
                                                 << "" << "quillet: unknown option '--dryrun'; did you mean --dry-run?"
                                                       + hint;
    QTest::newRow("did you mean, one dash") << QStringList{"-from", "{from}"} << exitcode::Refused << ""
                                            << "quillet: unknown option '-from'; did you mean --from?" + hint;
    QTest::newRow("no guess for another word") << QStringList{"--from", "{from}", "--colour"} << exitcode::Refused
                                               << "" << "quillet: unknown option '--colour'" + hint;
    QTest::newRow("after -- nothing is an option") << QStringList{"--from", "{from}", "-n", "--", "--dry"}
                                                   << exitcode::Refused << ""
                                                   << "quillet: unexpected argument '--dry'." + hint;
}

void tst_CommandLine::optionSpellings()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);

    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"a.jpg", "b.jpg"}));
    arguments.replaceInStrings(QStringLiteral("{from}"), f.from);
    arguments.replaceInStrings(QStringLiteral("{to}"), f.to);

    const QuilletResult result = f.world.run(arguments);

    QCOMPARE(result.err, err);
    QCOMPARE(result.out, out);
    QCOMPARE(result.code, code);
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg", "b.jpg=b.jpg"}));
    QCOMPARE(folderEntries(f.to), QStringList());
}

void tst_CommandLine::runs_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("sameFolder");
    QTest::addColumn<QStringList>("existing"); // in the To folder
    QTest::addColumn<QStringList>("fromAfter");
    QTest::addColumn<QStringList>("toAfter");
    QTest::addColumn<QStringList>("trashAfter");
    QTest::addColumn<QString>("ending");

    QTest::newRow("separate/defaults")
        << QStringList{"--yes"} << false << QStringList{"02.jpg"}
        << QStringList{"B.JPG=B.JPG", "a.jpg=a.jpg", "c.txt=c.txt"}
        << QStringList{"01.jpg=a.jpg", "02.jpg=02.jpg", "03.jpg=B.JPG", "04.txt=c.txt"} << QStringList{}
        << statustext::copyDone() + "\n3 of 3 files done\n";
    QTest::newRow("separate/prefix, only jpg, replaced extensions")
        << QStringList{"--yes", "--prefix", "Trip ", "--only", " .JPG ,", "--replace-extensions", ".Png"} << false
        << QStringList{} << QStringList{"B.JPG=B.JPG", "a.jpg=a.jpg", "c.txt=c.txt"}
        << QStringList{"Trip 01.png=a.jpg", "Trip 02.png=B.JPG"} << QStringList{}
        << statustext::copyDone() + "\n2 of 2 files done\n";
    QTest::newRow("separate/no limit, overwrite, no extensions")
        << QStringList{"--yes", "--no-limit-zeros", "--allow-overwrite", "--remove-extensions"} << false
        << QStringList{"00002"} << QStringList{"B.JPG=B.JPG", "a.jpg=a.jpg", "c.txt=c.txt"}
        << QStringList{"00001=a.jpg", "00002=B.JPG", "00003=c.txt"} << QStringList{"00002=00002"}
        << statustext::copyDone() + "\n3 of 3 files done\n";
    QTest::newRow("same folder/originals to the trash")
        << QStringList{"--yes", "--delete-originals", "--quiet"} << true << QStringList{} << QStringList{}
        << QStringList{"01.jpg=a.jpg", "02.jpg=B.JPG", "03.txt=c.txt"}
        << QStringList{"B.JPG=B.JPG", "a.jpg=a.jpg", "c.txt=c.txt"}
        << statustext::renameDone() + "\n3 of 3 files done\n";
}

void tst_CommandLine::runs()
{
    QFETCH(QStringList, options);
    QFETCH(bool, sameFolder);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, fromAfter);
    QFETCH(QStringList, toAfter);
    QFETCH(QStringList, trashAfter);
    QFETCH(QString, ending);

    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"c.txt", "a.jpg", "B.JPG"}));
    QVERIFY(f.add(f.to, existing));
    QStringList arguments{"--from", f.from};
    if (!sameFolder)
        arguments << "--to" << f.to;

    const QuilletResult result = f.world.run(arguments + options);

    QCOMPARE(result.err, QString());
    QCOMPARE(result.code, exitcode::Done);
    QVERIFY2(result.out.endsWith(ending), qPrintable(result.out));
    if (options.contains(QLatin1String("--quiet")))
        QCOMPARE(result.out, ending);
    else if (!options.contains(QLatin1String("--only")))
        QVERIFY2(result.out.startsWith(QStringLiteral("The files to be ")), qPrintable(result.out));
    if (sameFolder) {
        QCOMPARE(folderContents(f.from), toAfter);
    } else {
        QCOMPARE(folderContents(f.from), fromAfter);
        QCOMPARE(folderContents(f.to), toAfter);
    }
    QCOMPARE(folderContents(f.world.trashFiles()), trashAfter);
    // Nothing of the window's: no settings store, no single-instance lock.
    QCOMPARE(folderEntries(f.world.path("config")), QStringList());
    QCOMPARE(folderEntries(f.world.path("runtime")), QStringList());
    // The journal is the user's own business.
    QCOMPARE(QFile::permissions(f.world.path("state") + QStringLiteral("/quillet")),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                 | QFileDevice::WriteUser | QFileDevice::ExeUser);
    QCOMPARE(QFile::permissions(f.world.journal()),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

void tst_CommandLine::dryRunChangesNothing_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // after the review, which comes first unless quiet
    QTest::addColumn<int>("code");
    QTest::newRow("plan on stdout, notes on stderr")
        << QStringList{} << "a.jpg -> 01.jpg\nB.JPG -> 03.jpg\n"
        << "B.JPG: 02.jpg is taken\nc.txt is skipped: read-only (04.txt stays unused)\n" << exitcode::Done;
    QTest::newRow("quiet: only the plan") << QStringList{"--quiet"} << "a.jpg -> 01.jpg\nB.JPG -> 03.jpg\n"
                                          << "" << exitcode::Done;
    QTest::newRow("overwriting allowed") << QStringList{"--allow-overwrite"} << "a.jpg -> 01.jpg\nB.JPG -> 02.jpg\n"
                                         << "B.JPG -> 02.jpg (the file there goes to the trash)\n"
                                            "c.txt is skipped: read-only (03.txt stays unused)\n"
                                         << exitcode::Done;
    QTest::newRow("a missing To folder will be made")
        << QStringList{"--to", "{to}new"} << "a.jpg -> 01.jpg\nB.JPG -> 02.jpg\n"
        << "(the To folder will be made)\nc.txt is skipped: read-only (03.txt stays unused)\n" << exitcode::Done;
    // A plan that stops is the dry run's error ending.
    QTest::newRow("plan that stops") << QStringList{"--allow-overwrite", "--prefix", QString(252, u'x')} << ""
                                     << "a.jpg: the new name is longer than the file system allows\n"
                                     << exitcode::Incomplete;
}

void tst_CommandLine::dryRunChangesNothing()
{
    QFETCH(QStringList, options);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(int, code);
    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"c.txt", "a.jpg", "B.JPG"}));
    QVERIFY(f.add(f.to, {"02.jpg"}));
    QVERIFY(makeReadOnly(f.from + "c.txt"));
    options.replaceInStrings(QStringLiteral("{to}"), f.to);
    QStringList arguments{"--from", f.from, "--dry-run"};
    if (!options.contains(QLatin1String("--to")))
        arguments << "--to" << f.to;

    const QuilletResult result = f.world.run(arguments + options);

    QCOMPARE(result.code, code);
    QCOMPARE(result.out, out);
    if (options.contains(QLatin1String("--quiet")))
        QCOMPARE(result.err, err);
    else
        QVERIFY2(result.err.startsWith(QStringLiteral("The files to be copied and renamed are from the folder:\n"))
                     && result.err.endsWith(QStringLiteral("of files being renamed.\n") + err),
                 qPrintable(result.err));
    QCOMPARE(folderContents(f.from), QStringList({"B.JPG=B.JPG", "a.jpg=a.jpg", "c.txt=c.txt"}));
    QCOMPARE(folderEntries(f.world.path("home")), QStringList({"from", "to"}));
    QCOMPARE(folderContents(f.to), QStringList({"02.jpg=02.jpg"}));
    QVERIFY(!QFile::exists(f.world.journal()));
}

// The plan's lines are written many at a time; where both streams are one terminal a note
// still follows the line it speaks of, before the next one.
void tst_CommandLine::dryRunOnOneTerminalKeepsItsOrder()
{
    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"c.txt", "a.jpg", "B.JPG", "d.jpg"}));
    QVERIFY(f.add(f.to, {"02.jpg"}));
    QVERIFY(makeReadOnly(f.from + "c.txt"));

    const QuilletResult result = f.world.runOnTerminal({"--from", f.from, "--to", f.to, "--dry-run"}, QByteArray());

    QCOMPARE(result.code, exitcode::Done);
    QVERIFY2(result.out.endsWith(QStringLiteral("of files being renamed.\n"
                                                "a.jpg -> 01.jpg\n"
                                                "B.JPG -> 03.jpg\n"
                                                "B.JPG: 02.jpg is taken\n"
                                                "c.txt is skipped: read-only (04.txt stays unused)\n"
                                                "d.jpg -> 05.jpg\n")),
             qPrintable(result.out));
}

void tst_CommandLine::refusals_data()
{
    QTest::addColumn<QStringList>("arguments"); // {from} and {to} stand for the folders
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("out");

    const QString hint = QStringLiteral("\nTry 'quillet --help' for more information.\n");
    QTest::newRow("no terminal to ask on") << QStringList{"--from", "{from}", "--to", "{to}"}
                                            << "quillet: no terminal to ask on; give --yes to proceed\n"
                                            << "{review}";
    // Each refusal names its cause, and the file or folder it is about.
    QTest::newRow("missing From folder") << QStringList{"--from", "{from}missing", "--to", "{to}", "--yes"}
                                         << "the From folder {from}missing/ does not exist\n" << "";
    QTest::newRow("From is a file") << QStringList{"--from", "{from}a.jpg", "--to", "{to}", "--yes"}
                                    << "{from}a.jpg is not a folder\n" << "";
    QTest::newRow("filter matching nothing")
        << QStringList{"--from", "{from}", "--to", "{to}", "--only", "jpeg,png", "--yes"}
                                             << "no file in {from} matches jpeg,png\n" << "";
    QTest::newRow("empty filter after cleaning") << QStringList{"--from", "{from}", "--only", ". .", "--yes"}
                                                 << "the file types to rename name no type\n" << "";
    QTest::newRow("To is a file") << QStringList{"--from", "{from}", "--to", "{from}a.jpg", "--yes"}
                                  << "{from}a.jpg is not a folder\n" << "";
    QTest::newRow("To folder in a missing folder") << QStringList{"--from", "{from}", "--to", "{to}x/y", "--yes"}
                                                   << "the To folder {to}x/y/ does not exist\n" << "";
    QTest::newRow("prefix with a separator") << QStringList{"--from", "{from}", "--prefix", "a/b", "--yes"}
                                             << "quillet: the prefix must not hold a '/'." + hint << "";
    QTest::newRow("mistyped option") << QStringList{"--form", "{from}"} << "quillet: unknown option '--form'; did you mean --from?" + hint
                                     << "";
    QTest::newRow("unknown short option") << QStringList{"--from", "{from}", "-z"}
                                          << "quillet: unknown option '-z'" + hint
                                          << "";
    QTest::newRow("option without its value") << QStringList{"--from"}
                                              << "quillet: option '--from' requires an argument" + hint << "";
    QTest::newRow("no From folder") << QStringList{"--to", "{to}", "--yes"} << "quillet: --from DIR is required." + hint
                                    << "";
    QTest::newRow("empty To folder") << QStringList{"--from", "{from}", "--to", "", "--yes"}
                                     << "quillet: --to needs a folder." + hint << "";
    QTest::newRow("empty file type list") << QStringList{"--from", "{from}", "--only", "", "--yes"}
                                          << "quillet: --only needs a file type list, such as jpg,png." + hint << "";
    QTest::newRow("file type list of spaces") << QStringList{"--from", "{from}", "--only", "  ", "--yes"}
                                              << "quillet: --only needs a file type list, such as jpg,png." + hint
                                              << "";
    // The new names keep no dot inside an extension: refused, rather than named .targz.
    QTest::newRow("extension with a dot inside")
        << QStringList{"--from", "{from}", "--replace-extensions", "tar.gz", "--yes"}
        << "quillet: the extension 'tar.gz' holds a dot inside it, which the new names cannot keep (they would end "
           "in .targz); give a single extension." + hint
        << "";
    QTest::newRow("extension with dots inside and before")
        << QStringList{"--from", "{from}", "--replace-extensions", " .a..b ", "--yes"}
        << "quillet: the extension '.a..b' holds a dot inside it, which the new names cannot keep (they would end "
           "in .ab); give a single extension." + hint
        << "";
    QTest::newRow("plan for scripts without a dry run") << QStringList{"--from", "{from}", "--json", "--yes"}
                                                        << "quillet: --json writes the plan of a dry run: give "
                                                           "--dry-run (-n) with it." + hint
                                                        << "";
    QTest::newRow("two plans for scripts") << QStringList{"--from", "{from}", "-n", "--json", "--print0"}
                                           << "quillet: give only one of --print0 and --json." + hint << "";
    QTest::newRow("two extension choices")
        << QStringList{"--from", "{from}", "--remove-extensions", "--replace-extensions", "txt"}
        << "quillet: give only one of --keep-extensions, --remove-extensions and --replace-extensions." + hint << "";
    QTest::newRow("undo with run options") << QStringList{"--undo-last-run", "--from", "{from}"}
                                           << "quillet: --undo-last-run takes no run options." + hint << "";
    QTest::newRow("stray argument") << QStringList{"--from", "{from}", "photos"}
                                    << "quillet: unexpected argument 'photos'." + hint << "";
}

void tst_CommandLine::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, err);
    QFETCH(QString, out);

    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"a.jpg", "b.jpg"}));
    arguments.replaceInStrings(QStringLiteral("{from}"), f.from);
    arguments.replaceInStrings(QStringLiteral("{to}"), f.to);
    err.replace(QStringLiteral("{from}"), f.from);
    err.replace(QStringLiteral("{to}"), f.to);
    out.replace(QStringLiteral("{review}"), defaultReview(f.from, f.to));

    const QuilletResult result = f.world.run(arguments);

    QCOMPARE(result.code, exitcode::Refused);
    QCOMPARE(result.err, err);
    QCOMPARE(result.out, out);
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg", "b.jpg=b.jpg"}));
    QCOMPARE(folderEntries(f.to), QStringList());
    QVERIFY(!QFile::exists(f.world.journal()));
}

void tst_CommandLine::fromFolderThatListsNothing_data()
{
    QTest::addColumn<QString>("from"); // {home} stands for the home, the working folder
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err"); // for a refusal
    QTest::addColumn<QString>("out"); // for a dry run

    // The home holds from/ with a.jpg and b.jpg, an empty folder and an unreadable one.
    QTest::newRow("missing folder") << "{home}/missing" << exitcode::Refused
                                    << "the From folder {home}/missing/ does not exist\n" << "";
    // A relative folder is taken from the working folder, as every command takes it.
    QTest::newRow("missing folder, relative")
        << "missing" << exitcode::Refused << "the From folder {home}/missing/ does not exist\n" << "";
    QTest::newRow("missing folder, relative with ./")
        << "./missing/" << exitcode::Refused << "the From folder {home}/missing/ does not exist\n" << "";
    QTest::newRow("folder there, relative") << "./from" << exitcode::Done << "" << "a.jpg -> 01.jpg\nb.jpg -> 02.jpg\n";
    QTest::newRow("a file for the folder, relative")
        << "from/a.jpg" << exitcode::Refused << "{home}/from/a.jpg is not a folder\n" << "";
    QTest::newRow("unreadable folder") << "locked" << exitcode::Refused
                                       << "the From folder {home}/locked/ cannot be read\n" << "";
    // All there is to say is what the window's box says.
    QTest::newRow("empty folder") << "empty" << exitcode::Refused << "There are no files in {home}/empty/\n" << "";
}

void tst_CommandLine::fromFolderThatListsNothing()
{
    QFETCH(QString, from);
    QFETCH(int, code);
    QFETCH(QString, err);
    QFETCH(QString, out);

    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"a.jpg", "b.jpg"}));
    const QString home = f.world.path("home");
    QVERIFY(QDir(home).mkpath(QStringLiteral("empty")));
    if (from == QLatin1String("locked")) {
        if (::geteuid() == 0)
            QSKIP("root reads every folder, so none is unreadable");
        QVERIFY(QDir(home).mkpath(QStringLiteral("locked")));
        QVERIFY(f.add(home + QStringLiteral("/locked/"), {"c.jpg"}));
        QVERIFY(QFile::setPermissions(home + QStringLiteral("/locked"), QFileDevice::WriteOwner));
    }
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(home + QStringLiteral("/locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    from.replace(QStringLiteral("{home}"), home);
    err.replace(QStringLiteral("{home}"), home);
    f.world.setWorkingFolder(home);

    const QStringList arguments{"--from", from, "--to", f.to,
                                code == exitcode::Done ? QStringLiteral("--dry-run") : QStringLiteral("--yes")};
    const QuilletResult result = f.world.run(arguments);

    QCOMPARE(result.code, code);
    if (code == exitcode::Done) {
        QVERIFY2(result.out.endsWith(out), qPrintable(result.out));
    } else {
        QCOMPARE(result.err, err);
        QCOMPARE(result.out, QString());
    }
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg", "b.jpg=b.jpg"}));
    QCOMPARE(folderEntries(f.to), QStringList());
    QVERIFY(!QFile::exists(f.world.journal()));
}

void tst_CommandLine::refusesOver9999Files()
{
    Fixture f;
    QVERIFY(f.world.isValid());
    for (int i = 0; i < 10000; ++i)
        QVERIFY(writeFile(f.from + QString::number(i), QByteArray()));

    const QuilletResult result = f.world.run({"--from", f.from, "--to", f.to, "--yes"});

    QCOMPARE(result.code, exitcode::Refused);
    QCOMPARE(result.err, "There exceeds the limit of 9,999 files in " + f.from + u'\n');
    QCOMPARE(folderEntries(f.to), QStringList());
}

void tst_CommandLine::causes_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("sameFolder");
    QTest::addColumn<QString>("source");    // "name!": a file its user may not read
    QTest::addColumn<QString>("atNewName"); // in the To folder: a folder ("name/") or a read-only file ("name!")
    QTest::addColumn<QString>("cause");     // {to} stands for the To folder
    QTest::newRow("new name its own, in place") << QStringList{"--allow-overwrite"} << true << "01.jpg" << ""
                                                << "01.jpg: its new name is its own";
    QTest::newRow("new name too long") << QStringList{"--prefix", QString(252, u'x')} << false << "a.jpg" << ""
                                       << "a.jpg: the new name is longer than the file system allows";
    QTest::newRow("a folder at the new name") << QStringList{"--allow-overwrite"} << false << "a.jpg" << "01.jpg/"
                                              << "a.jpg: a folder stands at {to}01.jpg";
    QTest::newRow("a read-only file at the new name") << QStringList{"--allow-overwrite"} << false << "a.jpg"
                                                      << "01.jpg!" << "a.jpg: a read-only file stands at {to}01.jpg";
    QTest::newRow("a source its user may not read") << QStringList{} << false << "a.jpg!" << ""
                                                    << "a.jpg: cannot open {from}a.jpg: Permission denied";
}

// Stopped during the run: the cause, the error ending, what is done; exit 1. The dry run
// stops at the same file, with the same cause and the same exit code.
void tst_CommandLine::causes()
{
    QFETCH(QStringList, options);
    QFETCH(bool, sameFolder);
    QFETCH(QString, source);
    QFETCH(QString, atNewName);
    QFETCH(QString, cause);

    const bool unreadable = source.endsWith(u'!');
    if (unreadable) {
        if (::geteuid() == 0)
            QSKIP("root reads any file whatever its permission bits (the plan's own test covers it by a fault)");
        source.chop(1);
    }
    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {source}));
    if (unreadable)
        QVERIFY(QFile::setPermissions(f.from + source, QFileDevice::WriteOwner));
    if (atNewName.endsWith(u'/'))
        QVERIFY(QDir().mkdir(f.to + atNewName));
    if (atNewName.endsWith(u'!'))
        QVERIFY(writeFile(f.to + atNewName.chopped(1), "kept") && makeReadOnly(f.to + atNewName.chopped(1)));
    cause.replace(QStringLiteral("{to}"), f.to).replace(QStringLiteral("{from}"), f.from);
    const QStringList toBefore = folderContents(f.to);
    QStringList arguments{"--from", f.from, "--quiet"};
    if (!sameFolder)
        arguments << "--to" << f.to;

    const QuilletResult plan = f.world.run(arguments + options + QStringList{"--dry-run"});
    QCOMPARE(plan.code, exitcode::Incomplete);
    QCOMPARE(plan.err, cause + u'\n');
    QCOMPARE(plan.out, QString());

    const QuilletResult result = f.world.run(arguments + options + QStringList{"--yes"});
    if (unreadable)
        QVERIFY(QFile::setPermissions(f.from + source, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    QCOMPARE(result.code, exitcode::Incomplete);
    QCOMPARE(result.err, cause + u'\n' + statustext::errorEnding() + QStringLiteral("\n0 files done\n"));
    QCOMPARE(result.out, QString());
    QCOMPARE(folderContents(f.from), QStringList{source + u'=' + source});
    if (!sameFolder)
        QCOMPARE(folderContents(f.to), toBefore);
}

void tst_CommandLine::missingToFolderIsMade()
{
    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"a.jpg", "b.jpg"}));

    const QuilletResult result = f.world.run({"--from", f.from, "--to", f.to + "album", "--yes"});

    QCOMPARE(result.code, exitcode::Done);
    QCOMPARE(result.err, "Made the To folder " + f.to + "album/\n");
    QVERIFY2(result.out.endsWith(statustext::copyDone() + QStringLiteral("\n"
                                                "2 of 2 files done\n")),
             qPrintable(result.out));
    QCOMPARE(folderContents(f.to + "album"), QStringList({"01.jpg=a.jpg", "02.jpg=b.jpg"}));

    // A change on disk is told even to a quiet run.
    const QuilletResult quiet = f.world.run({"--from", f.from, "--to", f.to + "second", "--yes", "--quiet"});
    QCOMPARE(quiet.code, exitcode::Done);
    QCOMPARE(quiet.err, "Made the To folder " + f.to + "second/\n");
}

// Names and arguments pass through as bytes, valid UTF-8 or not.
void tst_CommandLine::namesAreBytes()
{
    Fixture f;
    QVERIFY(f.world.isValid());
    const QByteArray home = QFile::encodeName(f.world.path("home"));
    const QByteArray from = home + "/caf\xe9";
    const QByteArray to = QFile::encodeName(f.to);
    QVERIFY(::mkdir(from.constData(), 0755) == 0);
    QVERIFY(writeFile(from + "/a.jpg", "a.jpg"));

    const auto result = f.world.runBytes({"--from", from, "--to", to, "--prefix", "caf\xe9 ", "--yes", "--quiet"});

    QCOMPARE(result.code, exitcode::Done);
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(folderEntries(to), QByteArrayList{"caf\xe9 01.jpg"});
    const QByteArray second = home + "/second";
    const auto extension = f.world.runBytes({"--from", from, "--to", second, "--replace-extensions", "\xe9", "--yes",
                                             "--quiet"});
    QCOMPARE(extension.code, exitcode::Done);
    QCOMPARE(folderEntries(second), QByteArrayList{"01.\xe9"});

    // Shown escaped where the terminal would take the byte for something else.
    const auto missing = f.world.runBytes({"--from", from + "x", "--to", to, "--yes"});
    QCOMPARE(missing.code, exitcode::Refused);
    QCOMPARE(missing.err, "the From folder " + home + "/caf\\351x/ does not exist\n");
}

// A dry run's plan for a script: --print0 gives each name as its bytes, --json as a string
// from which every byte comes back, whatever the name holds.
void tst_CommandLine::planForScripts()
{
    Fixture f;
    QVERIFY(f.world.isValid());
    const QByteArray from = QFile::encodeName(f.from);
    const QByteArray to = QFile::encodeName(f.to);
    const QByteArrayList names{"caf\xe9.jpg", "a\nb.jpg", "say \"hi\".jpg", "back\\slash.jpg", "bell\a.jpg",
                               "tab\t.jpg", "z.jpg"};
    for (const QByteArray &name : names)
        QVERIFY(writeFile(from + name, name));
    QVERIFY(makeReadOnly(QFile::decodeName(from + "z.jpg")));
    QVERIFY(writeFile(to + "02.jpg", "taken"));

    const auto nul = f.world.runBytes({"--from", from, "--to", to, "-nq", "--print0"});
    QCOMPARE(nul.code, exitcode::Done);
    QCOMPARE(nul.err, QByteArray());
    static const char pairs[] = "a\nb.jpg\0" "01.jpg\0" "back\\slash.jpg\0" "03.jpg\0" "bell\a.jpg\0" "04.jpg\0"
                                "caf\xe9.jpg\0" "05.jpg\0" "say \"hi\".jpg\0" "06.jpg\0" "tab\t.jpg\0" "07.jpg\0";
    QCOMPARE(nul.out, QByteArray(pairs, sizeof pairs - 1));

    const auto json = f.world.runBytes({"--from", from, "--to", to, "-nq", "--json"});
    QCOMPARE(json.code, exitcode::Done);
    QCOMPARE(json.err, QByteArray());
    QCOMPARE(json.out, "{\"from\": \"" + from + "\", \"to\": \"" + to + "\", \"makesToFolder\": false, \"files\": [\n"
                       R"({"old": "a\nb.jpg", "new": "01.jpg", "action": "copy"},)" "\n"
                       R"({"old": "back\\slash.jpg", "new": "03.jpg", "action": "copy", "taken": ["02.jpg"]},)" "\n"
                       R"({"old": "bell\u0007.jpg", "new": "04.jpg", "action": "copy"},)" "\n"
                       R"({"old": "caf\udce9.jpg", "new": "05.jpg", "action": "copy"},)" "\n"
                       R"({"old": "say \"hi\".jpg", "new": "06.jpg", "action": "copy"},)" "\n"
                       R"({"old": "tab\t.jpg", "new": "07.jpg", "action": "copy"},)" "\n"
                       R"({"old": "z.jpg", "new": "08.jpg", "action": "skip", "reason": "read-only"}],)" "\n"
                       R"("stop": null})" "\n");
    // A JSON reader gets every name back, byte for byte.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.out, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QByteArrayList read;
    for (const QJsonValue &file : document.object().value(QStringLiteral("files")).toArray())
        read << QByteArray::fromStdString(nameBytes(file.toObject().value(QStringLiteral("old")).toString()));
    QByteArrayList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(read, sorted);

    // The plan's stop is the document's too, and the dry run's error ending.
    const auto stops = f.world.runBytes({"--from", from, "--to", to, "-nq", "--json", "--prefix", QByteArray(252, 'x')});
    QCOMPARE(stops.code, exitcode::Incomplete);
    QVERIFY2(stops.out.endsWith("\n\"stop\": \"a\\nb.jpg: the new name is longer than the file system allows\"}\n"),
             stops.out.constData());
}

// One count reads the same in the question, the progress line, the ending and the undo,
// which counts the files it took back (a copy removed and its original put back are one).
void tst_CommandLine::countsReadAlike()
{
    Fixture f;
    QVERIFY(f.world.isValid());
    for (int i = 0; i < 1000; ++i)
        QVERIFY(writeFile(f.from + QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')), QByteArray()));

    const QuilletResult run =
        f.world.runOnTerminal({"--from", f.from, "--to", f.to, "--delete-originals"}, "y\n");

    QCOMPARE(run.code, exitcode::Done);
    QVERIFY2(run.out.contains(QStringLiteral("Copy 1,000 files from ")), qPrintable(run.out.left(2000)));
    QVERIFY2(run.out.contains(QStringLiteral("] 100% 1,000/1,000 ")), qPrintable(run.out.right(2000)));
    QVERIFY2(run.out.endsWith(statustext::copyDone() + QStringLiteral("\n1,000 of 1,000 files done\n")),
             qPrintable(run.out.right(2000)));

    const QuilletResult undo = f.world.run({"--undo-last-run", "--yes", "--quiet"});
    QCOMPARE(undo.code, exitcode::Done);
    QCOMPARE(undo.out, QStringLiteral("The last run is undone: 1,000 files taken back.\n"));
    QCOMPARE(folderEntries(f.from).size(), 1000);
    QCOMPARE(folderEntries(f.to), QStringList());
}

void tst_CommandLine::renameInPlaceGivesFreedNames_data()
{
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("to"); // the same folder, written another way
    QTest::newRow("plan") << true << "/./From/";
    QTest::newRow("run") << false << "/./From/";
    QTest::newRow("plan/through a link") << true << "/alias/";
    QTest::newRow("run/through a link") << false << "/alias/";
}

// An untidy folder renamed in place, the To folder written another way: a name an original
// freed by going to the trash is given to a later file, in the plan as in the run (and as in
// the window, which has the same job).
void tst_CommandLine::renameInPlaceGivesFreedNames()
{
    QFETCH(bool, dryRun);
    QFETCH(QString, to);
    QuilletWorld world;
    QVERIFY(world.isValid());
    const QString parent = world.path("home");
    const QString folder = parent + QStringLiteral("/From");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(inplacejob::make(folder));
    QVERIFY(QFile::link(QStringLiteral("From"), parent + QStringLiteral("/alias")));
    const QStringList before = folderContents(folder);

    const QuilletResult result = world.run({"--from", folder, "--to", parent + to, "--prefix",
                                            inplacejob::prefix(), "--only", inplacejob::filter(), "--remove-extensions",
                                            "--delete-originals", "--yes", "--quiet", dryRun ? "--dry-run" : "--yes"});

    QCOMPARE(result.code, exitcode::Done);
    QStringList planned;
    for (const QString &line : inplacejob::after()) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && !line.startsWith(u'.'))
            planned << line.mid(equals + 1) + QStringLiteral(" -> ") + line.left(equals);
    }
    if (dryRun) {
        QCOMPARE(result.out.split(u'\n', Qt::SkipEmptyParts), planned);
        QCOMPARE(folderContents(folder), before);
    } else {
        QVERIFY2(result.out.endsWith(QStringLiteral("Rename Completed. Congratulations\n39 of 39 files done\n")),
                 qPrintable(result.out));
        QCOMPARE(folderContents(folder), inplacejob::after());
        QCOMPARE(folderEntries(world.trashFiles()).size(), inplacejob::files().size());
    }
}

void tst_CommandLine::controlBytesAreEscaped()
{
    Fixture f;
    QVERIFY(f.world.isValid());
    const QByteArray from = QFile::encodeName(f.from);
    QVERIFY(writeFile(from + "\x1b]0;x\a\x1b[2J.jpg", "title"));
    QVERIFY(writeFile(from + "a\nb.jpg", "newline"));

    const auto plan = f.world.runBytes({"--from", from, "--to", QFile::encodeName(f.to), "--dry-run", "--quiet"});

    QCOMPARE(plan.code, exitcode::Done);
    QCOMPARE(plan.out, QByteArray("$'\\033]0;x\\a\\033[2J.jpg' -> 01.jpg\n$'a\\nb.jpg' -> 02.jpg\n"));
    QCOMPARE(plan.err, QByteArray());

    // A cause that names such a file keeps to one line.
    QVERIFY(::unlink((from + "\x1b]0;x\a\x1b[2J.jpg").constData()) == 0);
    QVERIFY(QDir().mkdir(f.to + "01.jpg"));
    const auto run = f.world.runBytes({"--from", from, "--to", QFile::encodeName(f.to), "--allow-overwrite", "--yes",
                                       "--quiet"});
    QCOMPARE(run.code, exitcode::Incomplete);
    QVERIFY2(run.err.startsWith("a\\nb.jpg: a folder stands at " + QFile::encodeName(f.to) + "01.jpg\n"),
             run.err.constData());
}

void tst_CommandLine::unwritableOutputIsNoSuccess_data()
{
    QTest::addColumn<QStringList>("arguments"); // {from} and {to} stand for the fixture's folders
    QTest::addColumn<bool>("runFirst");         // with a run before, whose journal the arguments undo
    QTest::addColumn<QStringList>("toAfter");
    QTest::newRow("help") << QStringList{"--help"} << false << QStringList{};
    QTest::newRow("version") << QStringList{"--version"} << false << QStringList{};
    QTest::newRow("plan") << QStringList{"--from", "{from}", "--to", "{to}", "--dry-run", "--quiet"} << false
                          << QStringList{};
    QTest::newRow("plan after its review") << QStringList{"--from", "{from}", "--to", "{to}", "--dry-run"} << false
                                           << QStringList{};
    QTest::newRow("review and ending") << QStringList{"--from", "{from}", "--to", "{to}", "--yes"} << false
                                       << QStringList{"01.jpg=a.jpg", "02.jpg=b.jpg"};
    QTest::newRow("ending") << QStringList{"--from", "{from}", "--to", "{to}", "--yes", "--quiet"} << false
                            << QStringList{"01.jpg=a.jpg", "02.jpg=b.jpg"};
    QTest::newRow("nothing to undo") << QStringList{"--undo-last-run", "--yes"} << false << QStringList{};
    QTest::newRow("undo") << QStringList{"--undo-last-run", "--yes"} << true << QStringList{};
}

// Standard output on a full disk: whatever was done, the texts that tell it never reached
// their reader, so the program ends with no success and says why on standard error.
void tst_CommandLine::unwritableOutputIsNoSuccess()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, runFirst);
    QFETCH(QStringList, toAfter);
    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"a.jpg", "b.jpg"}));
    if (runFirst)
        QCOMPARE(f.world.run({"--from", f.from, "--to", f.to, "--yes", "--quiet"}).code, exitcode::Done);
    QList<QByteArray> bytes;
    for (QString argument : arguments)
        bytes << argument.replace(QStringLiteral("{from}"), f.from).replace(QStringLiteral("{to}"), f.to).toUtf8();

    const auto result = f.world.runBytes(bytes, "/dev/full");

    QCOMPARE(result.code, exitcode::OutputFailed);
    QVERIFY2(result.err.endsWith("quillet: cannot write to standard output: No space left on device\n"),
             result.err.constData());
    QCOMPARE(folderContents(f.to), toAfter);
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg", "b.jpg=b.jpg"}));
}

void tst_CommandLine::question_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("toAfter");
    QTest::newRow("y") << QByteArray("y\n") << exitcode::Done << QStringList{"01.jpg=a.jpg", "02.jpg=b.jpg"};
    QTest::newRow("yes") << QByteArray("YES\n") << exitcode::Done << QStringList{"01.jpg=a.jpg", "02.jpg=b.jpg"};
    QTest::newRow("n") << QByteArray("n\n") << exitcode::Cancelled << QStringList{};
    QTest::newRow("empty line") << QByteArray("\n") << exitcode::Cancelled << QStringList{};
    QTest::newRow("end of input") << QByteArray("\x04") << exitcode::Cancelled << QStringList{};
    QTest::newRow("interrupt") << QByteArray("\x03") << exitcode::Cancelled << QStringList{};
}

void tst_CommandLine::question()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, code);
    QFETCH(QStringList, toAfter);

    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"a.jpg", "b.jpg"}));

    const QuilletResult result = f.world.runOnTerminal({"--from", f.from, "--to", f.to}, answer);

    QCOMPARE(result.code, code);
    // The question names the work.
    QVERIFY2(result.out.startsWith(defaultReview(f.from, f.to) + QStringLiteral("Copy 2 files from ") + f.from
                                   + QStringLiteral(" to ") + f.to + QStringLiteral("? [y/N] ")),
             qPrintable(result.out));
    if (code == 0) {
        // On a terminal the progress line is drawn, then wiped for the ending.
        QVERIFY2(result.out.contains(QString::fromUtf8("[####################] 100% 2/2 b.jpg → 02.jpg\x1b[K")),
                 qPrintable(result.out));
        QVERIFY2(!result.out.contains(QStringLiteral("\\033")) && !result.out.contains(QStringLiteral("\\r")),
                 qPrintable(result.out));
        QVERIFY2(result.out.endsWith(QStringLiteral("\x1b[K") + statustext::copyDone() + QStringLiteral("\n"
                                                    "2 of 2 files done\n")),
                 qPrintable(result.out));
    }
    QCOMPARE(folderContents(f.to), toAfter);
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg", "b.jpg=b.jpg"}));
}

void tst_CommandLine::questionNamesTheTrash()
{
    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"a.jpg"}));

    const QuilletResult result =
        f.world.runOnTerminal({"--from", f.from, "--to", f.to, "--delete-originals", "--quiet"}, "n\n");

    QCOMPARE(result.code, exitcode::Cancelled);
    QVERIFY2(result.out.contains(QStringLiteral("Copy 1 file from ") + f.from + QStringLiteral(" to ") + f.to
                                 + QStringLiteral(" (originals to the trash)? [y/N] ")),
             qPrintable(result.out));
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg"}));
}

// The README's terminal block pasted into a terminal that does not mark pastes: the lines after
// the command that asks wait as typed input before the question shows. What was typed before
// the question is no answer; an answer that is neither yes nor no is named and the question
// asked again; a run that does not start says so.
void tst_CommandLine::questionTakesOnlyWhatIsTypedAfterIt_data()
{
    using Exchange = QuilletWorld::Exchange;
    QTest::addColumn<QStringList>("command"); // after quillet; {from}, {to} stand for the fixture's folders
    QTest::addColumn<QByteArray>("typedAhead");
    QTest::addColumn<QList<Exchange>>("exchanges");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("toAfter");
    QTest::addColumn<QString>("said"); // a line of the output

    const QStringList run{"--from", "{from}", "--to", "{to}"};
    const QStringList both{"01.jpg=a.jpg", "02.jpg=b.jpg"};
    const QByteArray pasted = "build/src/quillet --undo-last-run\n";
    const QString notStarted = QStringLiteral("Nothing changed: the answer was no, so the run did not start.\n");
    QTest::newRow("pasted yes, then no") << run << QByteArray("y\n") << QList<Exchange>{{"? [y/N] ", "n\n"}}
                                         << exitcode::Cancelled << QStringList{} << notStarted;
    QTest::newRow("pasted command, then yes")
        << run << pasted << QList<Exchange>{{"? [y/N] ", "y\n"}} << exitcode::Done << both << QString();
    QTest::newRow("command as the answer, then yes")
        << run << QByteArray() << QList<Exchange>{{"? [y/N] ", pasted}, {"? [y/N] ", "y\n"}} << exitcode::Done
        << both
        << QStringLiteral("quillet: \"build/src/quillet --undo-last-run\" is neither yes nor no; answer y to go on "
                          "or n to stop\n");
    QTest::newRow("unclear answer, then the input ends")
        << run << QByteArray() << QList<Exchange>{{"? [y/N] ", "ok\n"}, {"? [y/N] ", "\x04"}}
        << exitcode::Cancelled << QStringList{}
        << QStringLiteral("Nothing changed: the input ended before an answer, so the run did not start.\n");
    QTest::newRow("interrupted") << run << QByteArray() << QList<Exchange>{{"? [y/N] ", "\x03"}}
                                 << exitcode::Cancelled << QStringList{}
                                 << QStringLiteral("Nothing changed: interrupted at the question, so the run did "
                                                   "not start.\n");
    QTest::newRow("undo, pasted yes, then no")
        << QStringList{"--undo-last-run"} << QByteArray("y\n") << QList<Exchange>{{"Proceed? [y/N] ", "n\n"}}
        << exitcode::Cancelled << both
        << QStringLiteral("Nothing changed: the answer was no, so the last run stays as it is.\n");
}

void tst_CommandLine::questionTakesOnlyWhatIsTypedAfterIt()
{
    QFETCH(QStringList, command);
    QFETCH(QByteArray, typedAhead);
    QFETCH(QList<QuilletWorld::Exchange>, exchanges);
    QFETCH(int, code);
    QFETCH(QStringList, toAfter);
    QFETCH(QString, said);

    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"a.jpg", "b.jpg"}));
    if (command.contains(QStringLiteral("--undo-last-run"))) {
        // A run to take back.
        QCOMPARE(f.world.run({"--from", f.from, "--to", f.to, "--yes", "--quiet"}).code, exitcode::Done);
    }
    command.replaceInStrings(QStringLiteral("{from}"), f.from);
    command.replaceInStrings(QStringLiteral("{to}"), f.to);

    const QuilletResult result = f.world.talkOnTerminal(command, typedAhead, exchanges);

    QCOMPARE(result.code, code);
    QVERIFY2(said.isEmpty() || result.out.contains(said), qPrintable(result.out));
    QCOMPARE(folderContents(f.to), toAfter);
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg", "b.jpg=b.jpg"}));
}

void tst_CommandLine::interruptStopsBetweenFiles_data()
{
    QTest::addColumn<int>("signal"); // sent to the program; none: Ctrl-C typed on the terminal
    QTest::addColumn<int>("code");
    QTest::newRow("Ctrl-C") << 0 << exitcode::Interrupted;
    QTest::newRow("SIGTERM") << int(SIGTERM) << exitcode::Terminated;
    QTest::newRow("terminal closed") << int(SIGHUP) << exitcode::HungUp;
}

// Ctrl-C on the terminal (or the system ending the program) during a run: the copies made
// are whole and counted, the originals are all there, and the exit status is the shell's
// for the signal.
void tst_CommandLine::interruptStopsBetweenFiles()
{
    QFETCH(int, signal);
    QFETCH(int, code);
    Fixture f;
    QVERIFY(f.world.isValid());
    const int count = 2000;
    for (int i = 1; i <= count; ++i)
        QVERIFY(writeFile(f.from + QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')),
                          "content " + QByteArray::number(i)));

    const QuilletResult result = f.world.runOnTerminal({"--from", f.from, "--to", f.to, "--yes"}, "\x03",
                                                       "] 0% 1/2,000 ", signal);

    QCOMPARE(result.code, code);
    // The last line, after the progress line is wiped.
    const QRegularExpression ending(
        QStringLiteral("\x1b\\[KStopped: (\\d{1,3}(?:,\\d{3})*) copied; quillet --undo-last-run takes them back\n$"));
    const QRegularExpressionMatch match = ending.match(result.out);
    QVERIFY2(match.hasMatch(), qPrintable(result.out));
    const QStringList copies = folderEntries(f.to);
    // A count of a thousand or more is written with its thousands grouped (1,087).
    QCOMPARE(QString::number(copies.size()), match.captured(1).remove(QLatin1Char(',')));
    QVERIFY(copies.size() >= 1 && copies.size() < count);
    for (int i = 1; i <= int(copies.size()); ++i)
        QCOMPARE(readFile(f.to + QStringLiteral("%1.txt").arg(i, 4, 10, QLatin1Char('0'))),
                 "content " + QByteArray::number(i));
    QCOMPARE(folderEntries(f.from).size(), count);
}

void tst_CommandLine::undo_data()
{
    QTest::addColumn<QString>("meddle"); // what the user does between the run and the undo
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("fromAfter");
    QTest::addColumn<QStringList>("toAfter");
    QTest::addColumn<QStringList>("trashAfter");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("againErr"); // of a second undo

    QTest::newRow("full") << "" << exitcode::Done << QStringList{"a.jpg=a.jpg", "b.jpg=b.jpg", "c.jpg=c.jpg"}
                          << QStringList{"02.jpg=02.jpg"} << QStringList{} << "" << "";
    QTest::newRow("changed copy is left")
        << "change copy" << exitcode::Incomplete << QStringList{"a.jpg=a.jpg", "b.jpg=b.jpg", "c.jpg=c.jpg"}
        << QStringList{"02.jpg=02.jpg", "03.jpg=b.jpg and more"} << QStringList{}
        << "Left {to}03.jpg: it changed since the run\n"
           "The last run is undone only in part: 2 files taken back, 1 could not be.\n"
        << "Left {to}03.jpg: it changed since the run\n"
           "The last run is undone only in part: 0 files taken back, 1 could not be.\n";
    QTest::newRow("taken original path is never overwritten")
        << "take original path" << exitcode::Incomplete << QStringList{"a.jpg=a.jpg", "b.jpg=a new b.jpg", "c.jpg=c.jpg"}
        << QStringList{"02.jpg=02.jpg", "03.jpg=b.jpg"} << QStringList{"b.jpg=b.jpg"}
        << "Not put back {from}b.jpg: another file stands there\n"
           "Left {to}03.jpg: its original {from}b.jpg could not be put back\n"
           "The last run is undone only in part: 2 files taken back, 1 could not be.\n"
        << "Not put back {from}b.jpg: another file stands there\n"
           "Left {to}03.jpg: its original {from}b.jpg could not be put back\n"
           "The last run is undone only in part: 0 files taken back, 1 could not be.\n";
    QTest::newRow("dangling link at the original path is never replaced")
        << "link at original path" << exitcode::Incomplete << QStringList{"a.jpg=a.jpg", "b.jpg->/nowhere/b.jpg", "c.jpg=c.jpg"}
        << QStringList{"02.jpg=02.jpg", "03.jpg=b.jpg"} << QStringList{"b.jpg=b.jpg"}
        << "Not put back {from}b.jpg: another file stands there\n"
           "Left {to}03.jpg: its original {from}b.jpg could not be put back\n"
           "The last run is undone only in part: 2 files taken back, 1 could not be.\n"
        << "Not put back {from}b.jpg: another file stands there\n"
           "Left {to}03.jpg: its original {from}b.jpg could not be put back\n"
           "The last run is undone only in part: 0 files taken back, 1 could not be.\n";
    // The copies are all that is left of the originals now: they stay.
    QTest::newRow("emptied trash")
        << "empty trash" << exitcode::Incomplete << QStringList{}
        << QStringList{"01.jpg=a.jpg", "02.jpg=02.jpg", "03.jpg=b.jpg", "04.jpg=c.jpg"} << QStringList{}
        << "Not put back {from}c.jpg: it is no longer in the trash\n"
           "Left {to}04.jpg: its original is gone, so it is all that is left of it\n"
           "Not put back {from}b.jpg: it is no longer in the trash\n"
           "Left {to}03.jpg: its original is gone, so it is all that is left of it\n"
           "Not put back {from}a.jpg: it is no longer in the trash\n"
           "Left {to}01.jpg: its original is gone, so it is all that is left of it\n"
           "The last run is undone only in part: 0 files taken back, 3 could not be.\n"
        << "Not put back {from}c.jpg: it is no longer in the trash\n"
           "Left {to}04.jpg: its original is gone, so it is all that is left of it\n"
           "Not put back {from}b.jpg: it is no longer in the trash\n"
           "Left {to}03.jpg: its original is gone, so it is all that is left of it\n"
           "Not put back {from}a.jpg: it is no longer in the trash\n"
           "Left {to}01.jpg: its original is gone, so it is all that is left of it\n"
           "The last run is undone only in part: 0 files taken back, 3 could not be.\n";
}

void tst_CommandLine::undo()
{
    QFETCH(QString, meddle);
    QFETCH(int, code);
    QFETCH(QStringList, fromAfter);
    QFETCH(QStringList, toAfter);
    QFETCH(QStringList, trashAfter);
    QFETCH(QString, err);
    QFETCH(QString, againErr);

    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"a.jpg", "b.jpg", "c.jpg"}));
    QVERIFY(f.add(f.to, {"02.jpg"}));
    const QuilletResult run = f.world.run({"--from", f.from, "--to", f.to, "--delete-originals", "--yes", "--quiet"});
    QCOMPARE(run.code, exitcode::Done);
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg", "02.jpg=02.jpg", "03.jpg=b.jpg", "04.jpg=c.jpg"}));
    QCOMPARE(folderEntries(f.from), QStringList());

    if (meddle == QLatin1String("change copy")) {
        QFile copy(f.to + "03.jpg");
        QVERIFY(copy.open(QIODevice::Append));
        copy.write(" and more");
    } else if (meddle == QLatin1String("take original path")) {
        QVERIFY(writeFile(f.from + "b.jpg", "a new b.jpg"));
    } else if (meddle == QLatin1String("link at original path")) {
        QVERIFY(QFile::link(QStringLiteral("/nowhere/b.jpg"), f.from + "b.jpg"));
    } else if (meddle == QLatin1String("empty trash")) {
        QVERIFY(QDir(f.world.path("data") + QStringLiteral("/Trash")).removeRecursively());
    }

    const QuilletResult undo = f.world.run({"--undo-last-run", "--yes"});
    for (QString *text : {&err, &againErr}) {
        text->replace(QStringLiteral("{from}"), f.from);
        text->replace(QStringLiteral("{to}"), f.to);
    }

    QCOMPARE(undo.code, code);
    QVERIFY2(undo.err.endsWith(err), qPrintable(undo.err));
    QCOMPARE(folderContents(f.from), fromAfter);
    QCOMPARE(folderContents(f.to), toAfter);
    QCOMPARE(folderContents(f.world.trashFiles()), trashAfter);
    if (code == 0) {
        // Each original is back before its copy goes.
        QVERIFY2(undo.out.endsWith(QStringLiteral("Put back %1\nRemoved the copy %2\nPut back %3\n"
                                                  "Removed the copy %4\nPut back %5\nRemoved the copy %6\n"
                                                  "The last run is undone: 3 files taken back.\n")
                                       .arg(f.from + "c.jpg", f.to + "04.jpg", f.from + "b.jpg", f.to + "03.jpg",
                                            f.from + "a.jpg", f.to + "01.jpg")),
                 qPrintable(undo.out));
        QCOMPARE(folderEntries(f.world.path("data") + QStringLiteral("/Trash/info")), QStringList());
    }

    // A second undo takes nothing back twice, and still names what it cannot do; with
    // nothing it could take back it has no question to ask.
    const QuilletResult again = f.world.run({"--undo-last-run"});
    QCOMPARE(again.code, code);
    if (code == 0)
        QCOMPARE(again.out, QStringLiteral("Nothing to undo: the last run was undone already.\n"));
    QVERIFY2(again.err.endsWith(againErr), qPrintable(again.err));
    QCOMPARE(folderContents(f.from), fromAfter);
    QCOMPARE(folderContents(f.to), toAfter);
    QCOMPARE(folderContents(f.world.trashFiles()), trashAfter);
}

void tst_CommandLine::undoWithNothingRecorded()
{
    QuilletWorld world;
    QVERIFY(world.isValid());

    const QuilletResult result = world.run({"--undo-last-run"});

    QCOMPARE(result.code, exitcode::Done);
    QCOMPARE(result.out, QStringLiteral("Nothing to undo: no run has been recorded.\n"));
    QCOMPARE(result.err, QString());
}

void tst_CommandLine::undoPutsBackWhatCopiesReplaced()
{
    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"02.jpg", "03.jpg", "b.jpg"}));
    // In one folder with overwriting allowed, 03.jpg's copy takes the place of 02.jpg
    // (copied to 01.jpg just before), and b.jpg's copy that of 03.jpg: both go to the trash
    // first.
    const QuilletResult dry = f.world.run({"--from", f.from, "--allow-overwrite", "--dry-run"});
    QCOMPARE(dry.code, exitcode::Done);
    QVERIFY2(dry.out.contains(QStringLiteral("03.jpg -> 02.jpg\nb.jpg -> 03.jpg\n")), qPrintable(dry.out));
    QVERIFY2(dry.err.contains(QStringLiteral("03.jpg -> 02.jpg (the file there goes to the trash)\n"
                                             "b.jpg -> 03.jpg (the file there goes to the trash)\n")),
             qPrintable(dry.err));
    const QuilletResult run = f.world.run({"--from", f.from, "--allow-overwrite", "--yes", "--quiet"});
    QCOMPARE(run.code, exitcode::Done);
    QCOMPARE(folderContents(f.from), QStringList({"01.jpg=02.jpg", "02.jpg=03.jpg", "03.jpg=b.jpg", "b.jpg=b.jpg"}));
    QCOMPARE(folderContents(f.world.trashFiles()), QStringList({"02.jpg=02.jpg", "03.jpg=03.jpg"}));

    const QuilletResult undo = f.world.run({"--undo-last-run", "--yes", "--quiet"});

    QCOMPARE(undo.code, exitcode::Done);
    QCOMPARE(undo.err, QString());
    QCOMPARE(undo.out, QStringLiteral("The last run is undone: 3 files taken back.\n"));
    QCOMPARE(folderContents(f.from), QStringList({"02.jpg=02.jpg", "03.jpg=03.jpg", "b.jpg=b.jpg"}));
    QCOMPARE(folderEntries(f.world.trashFiles()), QStringList());
    QCOMPARE(folderEntries(f.world.path("data") + QStringLiteral("/Trash/info")), QStringList());
}

// While another run holds the run lock beside the journal, neither a run nor an undo starts.
void tst_CommandLine::oneRunAtATime()
{
    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"a.jpg"}));
    const QByteArray folder = QFile::encodeName(f.world.path("state")) + "/quillet";
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    const int held = ::open((folder + "/run.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);

    const QuilletResult run = f.world.run({"--from", f.from, "--to", f.to, "--yes"});
    const QuilletResult undo = f.world.run({"--undo-last-run", "--yes"});
    ::close(held);

    QCOMPARE(run.code, exitcode::Refused);
    QVERIFY2(run.err.contains(QStringLiteral("another run is in progress")), qPrintable(run.err));
    QCOMPARE(folderEntries(f.to), QStringList());
    QCOMPARE(undo.code, exitcode::Refused);
    QVERIFY2(undo.err.contains(QStringLiteral("another run is in progress")), qPrintable(undo.err));

    const QuilletResult after = f.world.run({"--from", f.from, "--to", f.to, "--yes", "--quiet"});
    QCOMPARE(after.code, exitcode::Done);
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg"}));
}

namespace {

// The lock beside the journal as another run, or something in its place, leaves it; why an
// undo cannot hold it, as its refusal says.
void addLockStates()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("why"); // {lock} stands for the lock's path
    QTest::newRow("held by another process") << "held" << "another run is in progress. Try again once it has ended.";
    QTest::newRow("a folder") << "folder"
                              << "the lock that lets one run at a time cannot be held: {lock} is a folder.";
    QTest::newRow("a fifo") << "fifo"
                            << "the lock that lets one run at a time cannot be held: {lock} is not a regular file.";
    QTest::newRow("a dangling link")
        << "dangling link" << "the lock that lets one run at a time cannot be held: {lock} is a symbolic link.";
}

} // namespace

void tst_CommandLine::undoWithoutTheLockChangesNothing_data()
{
    addLockStates();
}

// An undo, and its preview, read the journal a run holding the lock may be writing, and mark
// it: without the lock nothing is undone or marked, and the refusal says why.
void tst_CommandLine::undoWithoutTheLockChangesNothing()
{
    QFETCH(QString, lock);
    QFETCH(QString, why);
    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"a.jpg", "b.jpg"}));
    QCOMPARE(f.world.run({"--from", f.from, "--to", f.to, "--delete-originals", "--yes", "--quiet"}).code,
             exitcode::Done);
    const QByteArray journal = readFile(f.world.journal());
    const QString state = f.world.path("state") + QStringLiteral("/quillet");
    const QString dangling = f.world.path("home") + QStringLiteral("/nowhere");
    why.replace(QStringLiteral("{lock}"), state + QStringLiteral("/run.lock"));

    QuilletResult undo, preview;
    {
        const RunLockState held(QFile::encodeName(state), lock, QFile::encodeName(dangling));
        QVERIFY(held.isValid());
        undo = f.world.run({"--undo-last-run", "--yes"});
        preview = f.world.run({"--undo-last-run", "--dry-run"});
    }

    for (const QuilletResult &result : {undo, preview}) {
        QCOMPARE(result.code, exitcode::Refused);
        QCOMPARE(result.err, QStringLiteral("quillet: nothing was undone: ") + why + u'\n');
        QCOMPARE(result.out, QString());
    }
    QCOMPARE(folderEntries(f.from), QStringList());
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg", "02.jpg=b.jpg"}));
    QCOMPARE(folderContents(f.world.trashFiles()), QStringList({"a.jpg=a.jpg", "b.jpg=b.jpg"}));
    QCOMPARE(readFile(f.world.journal()), journal);
    QVERIFY(!QFileInfo::exists(dangling));
}

void tst_CommandLine::dryRunNeedsNoLock_data()
{
    addLockStates();
}

// A dry run writes no journal and changes nothing: it shows its plan whether another run holds
// the lock or the lock cannot be held, and leaves the lock as it found it.
void tst_CommandLine::dryRunNeedsNoLock()
{
    QFETCH(QString, lock);
    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"a.jpg", "b.jpg"}));
    const QString state = f.world.path("state") + QStringLiteral("/quillet");
    const QString dangling = f.world.path("home") + QStringLiteral("/nowhere");

    QuilletResult dry;
    {
        const RunLockState held(QFile::encodeName(state), lock, QFile::encodeName(dangling));
        QVERIFY(held.isValid());
        dry = f.world.run({"--from", f.from, "--to", f.to, "--delete-originals", "--dry-run", "--quiet"});
    }

    QCOMPARE(dry.code, exitcode::Done);
    QCOMPARE(dry.out, QStringLiteral("a.jpg -> 01.jpg\nb.jpg -> 02.jpg\n"));
    QCOMPARE(dry.err, QString());
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg", "b.jpg=b.jpg"}));
    QCOMPARE(folderEntries(f.to), QStringList());
    QCOMPARE(folderEntries(state), QStringList({"run.lock"}));
    QVERIFY(!QFileInfo::exists(dangling));
}

void tst_CommandLine::undoRefusesAJournalNotTheUsersOwn()
{
    Fixture f;
    QVERIFY(f.world.isValid());
    QVERIFY(f.add(f.from, {"a.jpg"}));
    QCOMPARE(f.world.run({"--from", f.from, "--to", f.to, "--delete-originals", "--yes", "--quiet"}).code, exitcode::Done);
    QVERIFY(::chmod(QFile::encodeName(f.world.journal()).constData(), 0666) == 0);

    const QuilletResult undo = f.world.run({"--undo-last-run", "--yes"});

    QCOMPARE(undo.code, exitcode::Incomplete);
    QCOMPARE(undo.err, QStringLiteral("quillet: nothing was undone: %1 or its folder can be written by other users.\n")
                           .arg(f.world.journal()));
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=a.jpg"}));
    QCOMPARE(folderContents(f.world.trashFiles()), QStringList({"a.jpg=a.jpg"}));
}

void tst_CommandLine::undoPutsBackATrashedLink()
{
    Fixture f;
    QVERIFY(f.world.isValid());
    const QString target = f.world.path("home") + QStringLiteral("/photo.jpg");
    QVERIFY(writeFile(target, "the photo"));
    QVERIFY(QFile::link(target, f.from + "link.jpg"));
    const QuilletResult run =
        f.world.run({"--from", f.from, "--to", f.to, "--delete-originals", "--yes", "--quiet"});
    QCOMPARE(run.code, exitcode::Done);
    QCOMPARE(folderContents(f.to), QStringList({"01.jpg=the photo"}));
    QCOMPARE(folderContents(f.world.trashFiles()), QStringList({"link.jpg->" + target}));

    const QuilletResult undo = f.world.run({"--undo-last-run", "--yes"});

    QCOMPARE(undo.code, exitcode::Done);
    QCOMPARE(folderContents(f.from), QStringList({"link.jpg->" + target}));
    QCOMPARE(folderEntries(f.to), QStringList());
    QCOMPARE(readFile(target), QByteArray("the photo"));
}

// Originals that went straight into an existing home trash, one of them under a numbered
// name beside another file of that name: the journal names each entry, and the undo puts
// back exactly those, leaving the other file and its record alone.
void tst_CommandLine::undoPutsBackFromTheTrashNamesTheRunRecorded()
{
    Fixture f;
    QVERIFY(f.world.isValid());
    const QString trash = f.world.path("data") + QStringLiteral("/Trash");
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/info")) && QDir().mkpath(trash + QStringLiteral("/files")));
    const QByteArray otherRecord = "[Trash Info]\nPath=/elsewhere/b%20b.jpg\nDeletionDate=2020-01-01T00:00:00\n";
    QVERIFY(writeFile(trash + QStringLiteral("/files/b b.jpg"), "someone else's"));
    QVERIFY(writeFile(trash + QStringLiteral("/info/b b.jpg.trashinfo"), otherRecord));
    QVERIFY(f.add(f.from, {"a.jpg", "b b.jpg"}));

    const QuilletResult run = f.world.run({"--from", f.from, "--to", f.to, "--delete-originals", "--yes", "--quiet"});
    QCOMPARE(run.code, exitcode::Done);
    QCOMPARE(folderContents(f.world.trashFiles()),
             QStringList({"a.jpg=a.jpg", "b b.jpg=someone else's", "b b.jpg.2=b b.jpg"}));

    QFile journal(f.world.journal());
    QVERIFY(journal.open(QIODevice::ReadOnly));
    // "trash-folder K FOLDER" once, then "trash NAME K TRASH_NAME" per original; a name or a
    // folder is its length, a colon and its bytes.
    const QByteArray text = journal.readAll();
    const auto field = [&](qsizetype &at) {
        const qsizetype colon = text.indexOf(':', at);
        const qsizetype length = text.mid(at, colon - at).toLongLong();
        at = colon + 1 + length;
        return text.mid(colon + 1, length);
    };
    const auto word = [&](qsizetype &at) {
        const qsizetype blank = text.indexOf(' ', at);
        const QByteArray taken = text.mid(at, blank - at);
        at = blank + 1;
        return taken;
    };
    QHash<QByteArray, QByteArray> folders;
    QStringList trashedAs;
    for (qsizetype at = text.indexOf('\n'); at >= 0 && at + 1 < text.size(); at = text.indexOf('\n', at)) {
        ++at;
        const QByteArray kind = text.mid(at, text.indexOf(' ', at) - at);
        if (kind == "trash-folder") {
            word(at);
            const QByteArray number = word(at);
            folders[number] = field(at);
        } else if (kind == "trash") {
            word(at);
            const QByteArray name = field(at);
            ++at;
            const QByteArray number = word(at);
            trashedAs << f.from + QFile::decodeName(name) + QStringLiteral(" -> ")
                             + QFile::decodeName(folders.value(number) + '/' + field(at));
        }
    }
    const QString files = QFileInfo(f.world.trashFiles()).canonicalFilePath();
    QCOMPARE(trashedAs, QStringList({f.from + "a.jpg -> " + files + "/a.jpg",
                                     f.from + "b b.jpg -> " + files + "/b b.jpg.2"}));

    const QuilletResult undo = f.world.run({"--undo-last-run", "--yes"});

    QCOMPARE(undo.code, exitcode::Done);
    QCOMPARE(folderContents(f.from), QStringList({"a.jpg=a.jpg", "b b.jpg=b b.jpg"}));
    QCOMPARE(folderEntries(f.to), QStringList());
    QCOMPARE(folderContents(f.world.trashFiles()), QStringList({"b b.jpg=someone else's"}));
    QCOMPARE(folderEntries(trash + QStringLiteral("/info")), QStringList({"b b.jpg.trashinfo"}));
    QCOMPARE(readFile(trash + QStringLiteral("/info/b b.jpg.trashinfo")), otherRecord);
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
