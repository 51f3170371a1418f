#include "run/reviewsummary.h"

#include <QTest>

Q_DECLARE_METATYPE(RenameOptions)
Q_DECLARE_METATYPE(RunState)

class tst_ReviewSummary : public QObject {
    Q_OBJECT
private slots:
    void prompt_data();
    void prompt();
    void request();
};

void tst_ReviewSummary::prompt_data()
{
    QTest::addColumn<RenameOptions>("options");
    QTest::addColumn<RunState>("state");
    QTest::addColumn<QString>("expected");

    RenameOptions defaults;
    defaults.fromFolder = QStringLiteral("/home/ann/Pictures/");
    defaults.toFolder = QStringLiteral("/home/ann/Renamed/");
    defaults.extensionDescription = extensionDescriptionFor(ExtensionMode::Maintain, QString());
    RunState separate;

    QTest::newRow("defaults/no prefix") << defaults << separate
        << QStringLiteral("The files to be copied and renamed are from the folder:\r\n"
                          "/home/ann/Pictures/\r\n"
                          "\r\n"
                          "The renamed files will be placed in the folder:\r\n"
                          "/home/ann/Renamed/\r\n"
                          "\r\n"
                          "All file types in the folder will be renamed\r\n"
                          "\r\n"
                          "File extensions of the renamed files will not be changed from their original extensions.\r\n"
                          "\r\n"
                          "The renamed file's names will be pre-fixed with the string:\r\n"
                          "\r\n"
                          "\r\n"
                          "The files in your target folder will not be overwritten by accident\r\n"
                          "\r\n"
                          "Original files will NOT be deleted after successfully creating renamed copies\r\n"
                          "The number of zeros in the generated names will be limited to reflect the current number of files being renamed.");

    RenameOptions same = defaults;
    same.toFolder = same.fromFolder + QStringLiteral("  ");
    same.filterOn = true;
    same.filePrefix = QStringLiteral(" Trip ");
    same.extensionMode = ExtensionMode::Replace;
    same.extensionDescription = extensionDescriptionFor(ExtensionMode::Replace, QStringLiteral("gif"));
    same.preventOverwrite = false;
    same.deleteAfterSuccess = true;
    same.limitZeros = false;
    RunState sameState;
    sameState.sameFolder = true;
    sameState.filePattern = QStringLiteral("*.bmp;*.jpg");

    QTest::newRow("same folder/filter/replace/every option flipped") << same << sameState
        << QStringLiteral("The files to be renamed are from the folder:\r\n"
                          "/home/ann/Pictures/\r\n"
                          "\r\n"
                          "The renamed files will be placed in the same folder:\r\n"
                          "/home/ann/Pictures/  \r\n"
                          "\r\n"
                          "Only files of type(s) : *.bmp;*.jpg will be renamed\r\n"
                          "\r\n"
                          "File extensions of the renamed files will be changed to: gif\r\n"
                          "\r\n"
                          "The renamed file's names will be pre-fixed with the string:\r\n"
                          " Trip \r\n"
                          "\r\n"
                          "The files in your target folder could be overwritten by accident\r\n"
                          "\r\n"
                          "Original files will be deleted after renamed copies are created\r\n"
                          "The number of zeros in the generated names will not be limited to reflect the current number of files being renamed.");

    RenameOptions oneType = defaults;
    oneType.filterOn = true;
    oneType.extensionMode = ExtensionMode::Remove;
    oneType.extensionDescription = extensionDescriptionFor(ExtensionMode::Remove, QStringLiteral("left over"));
    RunState oneTypeState;
    oneTypeState.filePattern = QStringLiteral("jpg");

    QTest::newRow("one type/remove") << oneType << oneTypeState
        << QStringLiteral("The files to be copied and renamed are from the folder:\r\n"
                          "/home/ann/Pictures/\r\n"
                          "\r\n"
                          "The renamed files will be placed in the folder:\r\n"
                          "/home/ann/Renamed/\r\n"
                          "\r\n"
                          "Only files of type(s) : jpg will be renamed\r\n"
                          "\r\n"
                          "File extensions of the renamed files will be removed.\r\n"
                          "\r\n"
                          "The renamed file's names will be pre-fixed with the string:\r\n"
                          "\r\n"
                          "\r\n"
                          "The files in your target folder will not be overwritten by accident\r\n"
                          "\r\n"
                          "Original files will NOT be deleted after successfully creating renamed copies\r\n"
                          "The number of zeros in the generated names will be limited to reflect the current number of files being renamed.");
}

void tst_ReviewSummary::prompt()
{
    QFETCH(RenameOptions, options);
    QFETCH(RunState, state);
    QFETCH(QString, expected);
    QCOMPARE(reviewPrompt(options, state), expected);
}

void tst_ReviewSummary::request()
{
    RenameOptions options;
    options.fromFolder = QStringLiteral("/in/");
    options.toFolder = QStringLiteral("/out/");
    options.extensionDescription = extensionDescriptionFor(ExtensionMode::Maintain, QString());
    const MessageBoxRequest request = reviewRequest(options, RunState());
    QCOMPARE(request.title, QStringLiteral("Review before proceeding ..."));
    QVERIFY(request.buttons == MessageButtons::OkCancel);
    QVERIFY(request.defaultButton == MessageButton::Ok);
    QVERIFY(request.icon == MessageIcon::Question);
    // The box asks about this run's options: the prompt, not a fixed text.
    QVERIFY(request.text.startsWith(QStringLiteral("The files to be copied and renamed are from the folder:\r\n"
                                                   "/in/\r\n\r\nThe renamed files will be placed in the folder:\r\n"
                                                   "/out/\r\n")));
}

QTEST_APPLESS_MAIN(tst_ReviewSummary)
#include "tst_reviewsummary.moc"
