// New names and the review text from arbitrary options: never a crash, numbers read back
// as themselves and end the base name, a name built from safe parts stays one file name,
// and the review shows the folders and prefix as typed.
#include "run/namegeneration.h"
#include "run/reviewsummary.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

QString text(FuzzedDataProvider &input, std::size_t length = 80)
{
    return QString::fromUtf8(input.ConsumeRandomLengthString(length));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    RenameOptions options;
    RunState state;
    options.FilePrefix = text(input);
    options.ExtensionMode = static_cast<ExtensionMode>(input.ConsumeIntegral<quint8>());
    options.ExtensionText = CleanExtensionText(text(input));
    options.LimitZeros = input.ConsumeBool();
    options.PreventOverwrite = input.ConsumeBool();
    options.DeleteAfterSuccess = input.ConsumeBool();
    options.FilterOn = input.ConsumeBool();
    options.FromFolder = text(input);
    options.ToFolder = text(input);
    state.FileCount = input.ConsumeIntegral<qint32>();
    state.SequenceNumber = input.ConsumeIntegral<qint32>();
    state.FilePattern = text(input);
    state.SameFolder = input.ConsumeBool();
    state.DigitClass = input.ConsumeBool() ? DigitClassFor(state.FileCount) : input.ConsumeIntegral<quint8>();
    const std::string listedName = input.ConsumeRandomLengthString(120);

    if (options.ExtensionText.contains(u'.'))
        std::abort();
    options.ExtensionDescription = ExtensionDescriptionFor(options.ExtensionMode, options.ExtensionText);

    state.NumberText = NumberTextFor(state.SequenceNumber, state.DigitClass, options.LimitZeros);
    if (state.SequenceNumber >= 0) {
        bool ok = false;
        if (state.NumberText.toLongLong(&ok) != state.SequenceNumber || !ok || state.NumberText.size() < 2)
            std::abort();
    }
    state.NewBaseName = NewBaseNameFor(options.FilePrefix, state.NumberText);
    state.NewExtension = NewExtensionFor(QString::fromUtf8(listedName), options.ExtensionMode, options.ExtensionText);
    const std::string newName =
        state.NewBaseName.toStdString() + CopyExtensionFor(listedName, options.ExtensionMode, options.ExtensionText);

    // The listed name comes from a folder listing, so it never holds a separator or a NUL.
    const bool safeParts = NamePartIsSafe(options.FilePrefix) && NamePartIsSafe(options.ExtensionText)
        && listedName.find_first_of(std::string("/\0", 2)) == std::string::npos;
    if (safeParts && newName.find_first_of(std::string("/\0", 2)) != std::string::npos)
        std::abort();
    // The number survives the trimming at the end of the base name, so with safe parts the
    // name is never empty, "." or "..": the platform takes it as one file name.
    if (state.SequenceNumber >= 0 && !state.NewBaseName.endsWith(state.NumberText))
        std::abort();
    if (safeParts && state.SequenceNumber >= 0 && !IsOneFileName(newName))
        std::abort();

    // The review shows the folders and the prefix as they were typed, spaces and all.
    const MessageBoxRequest review = ReviewRequest(options, state);
    const QStringList lines = review.text.split(QStringLiteral("\r\n"));
    const auto oneLine = [](const QString &typed) { return !typed.contains(u'\r') && !typed.contains(u'\n'); };
    if (oneLine(options.FromFolder) && oneLine(options.ToFolder) && oneLine(state.FilePattern)
        && oneLine(options.ExtensionDescription) && oneLine(options.FilePrefix)
        && (lines.size() != 17 || lines[1] != options.FromFolder || lines[4] != options.ToFolder
            || lines[11] != options.FilePrefix))
        std::abort();
    return 0;
}
