#include "reviewsummary.h"

#include "numberingorder.h"

#include <QStringList>

QString ExtensionDescriptionFor(ExtensionMode mode, const QString &extensionText)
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

QString ReviewPrompt(const RenameOptions &options, const RunState &state)
{
    const QStringList lines{
        state.SameFolder ? QStringLiteral("The files to be renamed are from the folder:")
                         : QStringLiteral("The files to be copied and renamed are from the folder:"),
        options.FromFolder,
        QString(),
        state.SameFolder ? QStringLiteral("The renamed files will be placed in the same folder:")
                         : QStringLiteral("The renamed files will be placed in the folder:"),
        options.ToFolder,
        QString(),
        options.FilterOn ? QStringLiteral("Only files of type(s) : ") + state.FilePattern + QStringLiteral(" will be renamed")
                         : QStringLiteral("All file types in the folder will be renamed"),
        QString(),
        options.ExtensionDescription,
        QString(),
        QStringLiteral("The renamed file's names will be pre-fixed with the string:"),
        options.FilePrefix,
        QString(),
        options.PreventOverwrite ? QStringLiteral("The files in your target folder will not be overwritten by accident")
                                 : QStringLiteral("The files in your target folder could be overwritten by accident"),
        QString(),
        options.DeleteAfterSuccess
            ? QStringLiteral("Original files will be deleted after renamed copies are created")
            : QStringLiteral("Original files will NOT be deleted after successfully creating renamed copies"),
        options.LimitZeros ? QStringLiteral("The number of zeros in the generated names will be limited to reflect the "
                                            "current number of files being renamed.")
                           : QStringLiteral("The number of zeros in the generated names will not be limited to reflect "
                                            "the current number of files being renamed."),
    };
    // The numbering choices, each below the rest only where it is not the default.
    return (lines + NumberingReviewLines(options)).join(QStringLiteral("\r\n"));
}

MessageBoxRequest ReviewRequest(const RenameOptions &options, const RunState &state)
{
    MessageBoxRequest request;
    request.text = ReviewPrompt(options, state);
    request.title = QStringLiteral("Review before proceeding ...");
    request.buttons = MessageButtons::OkCancel;
    request.defaultButton = MessageButton::Ok;
    request.icon = MessageIcon::Question;
    return request;
}
