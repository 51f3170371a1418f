// The filter box's text as the run cleans it, the patterns built from it, the listing's
// match of arbitrary names (bytes, as they come from disk) and its sort order.
#include "platform/wildcard.h"
#include "run/fileselection.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A pattern that is just a name: no wildcard, and no closing dot (which asks for a name
// without an extension).
bool isPlainName(const std::string &text)
{
    return text.find_first_of("*?") == std::string::npos && (text.empty() || text.back() != '.');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool checked = input.ConsumeBool();
    const QString typed = QString::fromUtf8(input.ConsumeRandomLengthString(200));
    std::vector<std::string> names;
    while (input.remaining_bytes() > 0 && names.size() < 16)
        names.push_back(input.ConsumeRandomLengthString(64));

    QStringList pieces{QStringLiteral("*.*")};
    if (filterApplies(checked, typed)) {
        // What the box would show after each step: the last one is the cleaned text.
        QString box = typed;
        if (const std::optional<QString> cleaned =
                cleanFilterText(typed, [&box](const QString &shown) { box = shown; })) {
            // An empty result is possible: "," cleans to "", which asks for names without
            // an extension, as an empty piece of "jpg,,bmp" does.
            if (cleaned->contains(u' ') || cleaned->contains(u'.') || box != *cleaned)
                std::abort();
            pieces = buildFilePattern(*cleaned).listPattern.split(u';');
        }
    }

    for (const std::string &name : names) {
        for (const QString &piece : pieces)
            platform::wildcardMatch(piece.toStdString(), name);
        if (!platform::wildcardMatch("*.*", name) || !platform::wildcardMatch("*", name))
            std::abort();
        if (isPlainName(name) && !platform::wildcardMatch(name, name))
            std::abort();
        // A name is also an arbitrary pattern for every other name.
        for (const std::string &other : names)
            platform::wildcardMatch(name, other);
    }

    std::vector<std::string> sorted = names;
    sortListing(sorted);
    std::vector<std::string> again = sorted;
    std::reverse(again.begin(), again.end());
    sortListing(again);
    if (again != sorted || !std::is_permutation(sorted.begin(), sorted.end(), names.begin()))
        std::abort();
    return 0;
}
