#include "reviewsummary.h"

#include "numberingorder.h"

#include <QStringList>

QString extensionDescriptionFor(ExtensionMode mode, const QString &extensionText)
{
    switch (mode) {
    case ExtensionMode::Maintain:
        return QStringLiteral("File extensions of the renamed files will not be changed from their original extensions.");
    case ExtensionMode::Remove:
        return QStringLiteral("File extensions of the renamed files will be removed.");
    case ExtensionMode::Replace:
        return QStringLiteral("File extensions of the renamed files will be changed to: ") + extensionText;
    }
    return QString();
}

QString reviewPrompt(const RenameOptions &options, const RunState &state)
{
    const QStringList lines{
        state.sameFolder ? QStringLiteral("The files to be renamed are from the folder:")
                         : QStringLiteral("The files to be copied and renamed are from the folder:"),
        options.fromFolder,
        QString(),
        state.sameFolder ? QStringLiteral("The renamed files will be placed in the same folder:")
                         : QStringLiteral("The renamed files will be placed in the folder:"),
        options.toFolder,
        QString(),
        options.filterOn ? QStringLiteral("Only files of type(s) : ") + state.filePattern + QStringLiteral(" will be renamed")
                         : QStringLiteral("All file types in the folder will be renamed"),
        QString(),
        options.extensionDescription,
        QString(),
        QStringLiteral("The renamed file's names will be pre-fixed with the string:"),
        options.filePrefix,
        QString(),
        options.preventOverwrite ? QStringLiteral("The files in your target folder will not be overwritten by accident")
                                 : QStringLiteral("The files in your target folder could be overwritten by accident"),
        QString(),
        options.deleteAfterSuccess
            ? QStringLiteral("Original files will be deleted after renamed copies are created")
            : QStringLiteral("Original files will NOT be deleted after successfully creating renamed copies"),
        options.limitZeros ? QStringLiteral("The number of zeros in the generated names will be limited to reflect the "
                                            "current number of files being renamed.")
                           : QStringLiteral("The number of zeros in the generated names will not be limited to reflect "
                                            "the current number of files being renamed."),
    };
    // The numbering choices, each below the rest only where it is not the default.
    return (lines + numberingReviewLines(options)).join(QStringLiteral("\r\n"));
}

MessageBoxRequest reviewRequest(const RenameOptions &options, const RunState &state)
{
    MessageBoxRequest request;
    request.text = reviewPrompt(options, state);
    request.title = QStringLiteral("Review before proceeding ...");
    request.buttons = MessageButtons::OkCancel;
    request.defaultButton = MessageButton::Ok;
    request.icon = MessageIcon::Question;
    return request;
}
