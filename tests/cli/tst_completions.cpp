#include "support/testfiles.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

const QString Completions = QStringLiteral(QUILLET_COMPLETIONS);

// The long options the program's --help lists, in its order.
QStringList helpOptions()
{
    QProcess program;
    program.start(QStringLiteral(QUILLET_BINARY), {QStringLiteral("--help")});
    if (!program.waitForFinished(60000))
        return {};
    QStringList options;
    static const QRegularExpression option(QStringLiteral("^  (?:-[a-zA-Z], )?(--[a-z0-9-]+)"),
                                           QRegularExpression::MultilineOption);
    const QString help = QString::fromUtf8(program.readAllStandardOutput());
    for (auto match = option.globalMatch(help); match.hasNext();)
        options << match.next().captured(1);
    return options;
}

// What bash offers for the words typed so far, the last one the one completed, as
// complete -F gives them to the completion's function; in sorted order.
QStringList bashOffers(const QStringList &words, const QString &workingFolder)
{
    QProcess bash;
    bash.setWorkingDirectory(workingFolder);
    QStringList quoted;
    for (const QString &word : words)
        quoted << u'\'' + QString(word).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    const QString script = QStringLiteral("source '%1/quillet.bash'; COMP_WORDS=(%2); COMP_CWORD=%3; _quillet; "
                                          "printf '%s\\n' \"${COMPREPLY[@]}\"")
                               .arg(Completions, quoted.join(u' '))
                               .arg(words.size() - 1);
    bash.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("-c"), script});
    if (!bash.waitForFinished(60000))
        return {QStringLiteral("bash did not finish")};
    QStringList offers = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    std::sort(offers.begin(), offers.end());
    return offers;
}

} // namespace

class tst_Completions : public QObject {
    Q_OBJECT
private slots:
    void bashCompletes_data();
    void bashCompletes();
    void everyShellOffersEveryOption_data();
    void everyShellOffersEveryOption();
};

void tst_Completions::bashCompletes_data()
{
    QTest::addColumn<QStringList>("words"); // after quillet
    QTest::addColumn<QStringList>("offers");
    // The working folder holds the folders album/ and "my photos/" and the file a.jpg.
    QTest::newRow("one option by its start") << QStringList{"--dr"} << QStringList{"--dry-run"};
    QTest::newRow("several options by their start")
        << QStringList{"--from", "album", "--re"} << QStringList{"--remove-extensions", "--replace-extensions"};
    QTest::newRow("short options") << QStringList{"-"}
                                   << QStringList{"--allow-overwrite", "--delete-originals", "--dry-run", "--from",
                                                  "--help", "--json", "--keep-extensions", "--keep-pairs",
                                                  "--no-limit-zeros", "--only", "--order", "--prefix", "--print0", "--quiet", "--remove-extensions",
                                                  "--replace-extensions", "--start", "--to", "--undo-last-run", "--version",
                                                  "--yes", "-V", "-h", "-n", "-q", "-y"};
    QTest::newRow("folders only for --from") << QStringList{"--from", ""} << QStringList{"album", "my photos"};
    QTest::newRow("folders after --to=") << QStringList{"--to", "=", "m"} << QStringList{"my photos"};
    QTest::newRow("the orders for --order") << QStringList{"--order", "n"} << QStringList{"name", "natural"};
    QTest::newRow("next for --start") << QStringList{"--start", ""} << QStringList{"next"};
    QTest::newRow("nothing offered for a prefix") << QStringList{"--prefix", ""} << QStringList{};
    QTest::newRow("a folder to open the window on") << QStringList{"a"} << QStringList{"album"};
}

void tst_Completions::bashCompletes()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, offers);
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
        QSKIP("bash is not installed");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("album")));
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("my photos")));
    QVERIFY(writeFile(folder.path() + QStringLiteral("/a.jpg"), "a"));

    QCOMPARE(bashOffers(QStringList{"quillet"} + words, folder.path()), offers);
}

void tst_Completions::everyShellOffersEveryOption_data()
{
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("syntaxCheck"); // the shell's arguments that read the file without running it
    QTest::addColumn<QString>("optionPattern");   // %1 the option's name without its dashes
    QTest::newRow("bash") << "bash" << "quillet.bash" << QStringList{"-n"} << "^--%1$";
    QTest::newRow("zsh") << "zsh" << "_quillet" << QStringList{"-n"} << "[{'(),]--%1[=\\[,}]";
    QTest::newRow("fish") << "fish" << "quillet.fish" << QStringList{"--no-execute"} << " -l %1( |$)";
}

// An option the program takes and the shell does not offer is a fault of the completion.
void tst_Completions::everyShellOffersEveryOption()
{
    QFETCH(QString, shell);
    QFETCH(QString, file);
    QFETCH(QStringList, syntaxCheck);
    QFETCH(QString, optionPattern);

    const QString path = Completions + u'/' + file;
    const QString text = QString::fromUtf8(readFile(path));
    QVERIFY(!text.isEmpty());
    const QStringList options = helpOptions();
    QVERIFY(options.contains(QStringLiteral("--from")));
    for (const QString &option : options) {
        const QRegularExpression offered(optionPattern.arg(QRegularExpression::escape(option.mid(2))),
                                         QRegularExpression::MultilineOption);
        QVERIFY2(offered.match(text).hasMatch(), qPrintable(option));
    }

    if (QStandardPaths::findExecutable(shell).isEmpty())
        QSKIP("the shell is not installed, so the file's syntax is not checked");
    QProcess check;
    check.start(shell, syntaxCheck + QStringList{path});
    QVERIFY(check.waitForFinished(60000));
    QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());
}

QTEST_GUILESS_MAIN(tst_Completions)
#include "tst_completions.moc"
