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
    options.filePrefix = text(input);
    options.extensionMode = static_cast<ExtensionMode>(input.ConsumeIntegral<quint8>());
    options.extensionText = cleanExtensionText(text(input));
    options.limitZeros = input.ConsumeBool();
    options.preventOverwrite = input.ConsumeBool();
    options.deleteAfterSuccess = input.ConsumeBool();
    options.filterOn = input.ConsumeBool();
    options.fromFolder = text(input);
    options.toFolder = text(input);
    state.fileCount = input.ConsumeIntegral<qint32>();
    state.sequenceNumber = input.ConsumeIntegral<qint32>();
    state.filePattern = text(input);
    state.sameFolder = input.ConsumeBool();
    state.digitClass = input.ConsumeBool() ? digitClassFor(state.fileCount) : input.ConsumeIntegral<quint8>();
    const std::string listedName = input.ConsumeRandomLengthString(120);

    if (options.extensionText.contains(u'.'))
        std::abort();
    options.extensionDescription = extensionDescriptionFor(options.extensionMode, options.extensionText);

    state.numberText = numberTextFor(state.sequenceNumber, state.digitClass, options.limitZeros);
    if (state.sequenceNumber >= 0) {
        bool ok = false;
        if (state.numberText.toLongLong(&ok) != state.sequenceNumber || !ok || state.numberText.size() < 2)
            std::abort();
    }
    state.newBaseName = newBaseNameFor(options.filePrefix, state.numberText);
    state.newExtension = newExtensionFor(QString::fromUtf8(listedName), options.extensionMode, options.extensionText);
    const std::string newName =
        state.newBaseName.toStdString() + copyExtensionFor(listedName, options.extensionMode, options.extensionText);

    // The listed name comes from a folder listing, so it never holds a separator or a NUL.
    const bool safeParts = namePartIsSafe(options.filePrefix) && namePartIsSafe(options.extensionText)
        && listedName.find_first_of(std::string("/\0", 2)) == std::string::npos;
    if (safeParts && newName.find_first_of(std::string("/\0", 2)) != std::string::npos)
        std::abort();
    // The number survives the trimming at the end of the base name, so with safe parts the
    // name is never empty, "." or "..": the platform takes it as one file name.
    if (state.sequenceNumber >= 0 && !state.newBaseName.endsWith(state.numberText))
        std::abort();
    if (safeParts && state.sequenceNumber >= 0 && !isOneFileName(newName))
        std::abort();

    // The review shows the folders and the prefix as they were typed, spaces and all.
    const MessageBoxRequest review = reviewRequest(options, state);
    const QStringList lines = review.text.split(QStringLiteral("\r\n"));
    const auto oneLine = [](const QString &typed) { return !typed.contains(u'\r') && !typed.contains(u'\n'); };
    if (oneLine(options.fromFolder) && oneLine(options.toFolder) && oneLine(state.filePattern)
        && oneLine(options.extensionDescription) && oneLine(options.filePrefix)
        && (lines.size() != 17 || lines[1] != options.fromFolder || lines[4] != options.toFolder
            || lines[11] != options.filePrefix))
        std::abort();
    return 0;
}
