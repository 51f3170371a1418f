#include "fileselection.h"

#include "platform/filesystem.h"
#include "platform/wildcard.h"
#include "trimspaces.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>

bool filterApplies(bool filterOn, const QString &filterText)
{
    return filterOn && trimSpaces(filterText).size() > 1;
}

std::optional<QString> cleanFilterText(QString text, const std::function<void(const QString &)> &shown)
{
    text.remove(u' ');
    shown(text);
    text.remove(u'.');
    shown(text);
    if (text.isEmpty())
        return std::nullopt;
    if (text.endsWith(u',')) {
        text.chop(1);
        shown(text);
    }
    return text;
}

FilePatterns buildFilePattern(const QString &filterText)
{
    if (!filterText.contains(u','))
        return {filterText, QStringLiteral("*.") + filterText};

    QString pattern;
    for (const QString &piece : filterText.split(u',')) {
        pattern += QStringLiteral("*.");
        pattern += piece;
        pattern += u';';
    }
    pattern.chop(1);
    return {pattern, pattern};
}

bool listFolder(platform::FileSystem &fileSystem, const std::string &folder, const QString &listPattern,
                std::vector<std::string> &names, std::unordered_set<std::string> *links)
{
    names.clear();
    if (links)
        links->clear();

    std::vector<std::string> pieces;
    for (const QString &piece : listPattern.split(u';'))
        pieces.push_back(piece.toStdString());
    platform::WildcardMatcher matcher(pieces);

    // One name past the limit settles the refusal: the rest of a huge folder is never read.
    constexpr std::size_t enough = std::size_t(MaxFilesPerRun) + 1;
    const bool read = fileSystem.visitFiles(folder, [&](const std::string &name, bool isLink) {
        if (matcher.matchesAny(name)) {
            names.push_back(name);
            if (isLink && links)
                links->insert(name);
        }
        return names.size() < enough;
    });
    if (!read) {
        names.clear();
        if (links)
            links->clear();
        return false;
    }
    // A listing past the limit is refused by its count alone; sorting it would only delay that.
    if (names.size() < enough)
        sortListing(names);
    return true;
}

void sortListing(std::vector<std::string> &names)
{
    // The order is QString's comparison without regard to case of the names decoded from
    // UTF-8, ties broken by the bytes. For two ASCII names that comparison is a plain byte
    // comparison of the names with A-Z lowered, which needs no decoding and no look-up in
    // Unicode's tables; any other pair is compared by QString, as before. Both are prepared
    // once per name: inside the comparison they would cost n log n conversions.
    struct Entry {
        std::string lowered; // an ASCII name with A-Z lowered
        QString text;        // every name, decoded, where some name is not ASCII
        bool ascii = true;
    };
    std::vector<Entry> entries(names.size());
    bool allAscii = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        Entry &entry = entries[i];
        entry.lowered = names[i];
        for (char &c : entry.lowered) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                entry.ascii = false;
                break;
            }
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        if (!entry.ascii) {
            entry.lowered.clear();
            allAscii = false;
        }
    }
    if (!allAscii) {
        for (std::size_t i = 0; i < names.size(); ++i)
            entries[i].text = QString::fromUtf8(names[i]);
    }

    // Small keys are sorted rather than the names themselves, so that a step of the sort
    // moves sixteen bytes, not a name: the first twelve lowered bytes of an ASCII name, as
    // two numbers, settle most comparisons before its text is looked at.
    struct Key {
        std::uint64_t head;   // bytes 0 to 7
        std::uint32_t next;   // bytes 8 to 11
        std::uint32_t number; // the index of the name, with kAscii for an ASCII one
    };
    constexpr std::uint32_t kAscii = 0x80000000u;
    std::vector<Key> keys(names.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string &lowered = entries[i].lowered;
        std::uint64_t head = 0;
        std::uint32_t next = 0;
        for (std::size_t k = 0; k < 8; ++k)
            head = (head << 8) | (k < lowered.size() ? static_cast<unsigned char>(lowered[k]) : 0u);
        for (std::size_t k = 8; k < 12; ++k)
            next = (next << 8) | (k < lowered.size() ? static_cast<unsigned char>(lowered[k]) : 0u);
        keys[i] = {head, next, std::uint32_t(i) | (entries[i].ascii ? kAscii : 0u)};
    }
    std::sort(keys.begin(), keys.end(), [&](const Key &left, const Key &right) {
        const std::uint32_t a = left.number & ~kAscii;
        const std::uint32_t b = right.number & ~kAscii;
        if ((left.number & right.number & kAscii) != 0) {
            // Names hold no zero byte, so a name that ends within the twelve sorts first
            // here as it does below.
            if (left.head != right.head)
                return left.head < right.head;
            if (left.next != right.next)
                return left.next < right.next;
            const int compared = entries[a].lowered.compare(entries[b].lowered);
            if (compared != 0)
                return compared < 0;
        } else {
            const int compared = entries[a].text.compare(entries[b].text, Qt::CaseInsensitive);
            if (compared != 0)
                return compared < 0;
        }
        return names[a] < names[b];
    });

    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const Key &key : keys)
        sorted.push_back(std::move(names[key.number & ~kAscii]));
    names = std::move(sorted);
}
