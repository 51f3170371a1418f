#include "fileselection.h"

#include "platform/filesystem.h"
#include "platform/wildcard.h"
#include "trimspaces.h"

#include <QStringList>

#include <algorithm>

bool filterApplies(bool filterBoxChecked, const QString &filterBoxText)
{
    return filterBoxChecked && TrimSpaces(filterBoxText).size() > 1;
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

    // One name past the limit settles the refusal: the rest of a huge folder is never read.
    constexpr std::size_t enough = std::size_t(MaxFilesPerRun) + 1;
    const bool read = fileSystem.visitFiles(folder, [&](const std::string &name, bool isLink) {
        const bool matches = std::any_of(pieces.begin(), pieces.end(),
                                         [&](const std::string &piece) { return platform::wildcardMatch(piece, name); });
        if (matches) {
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
    // Decoded once per name: decoding inside the comparison would cost n log n conversions.
    struct Entry {
        QString key;
        std::string name;
    };
    std::vector<Entry> entries;
    entries.reserve(names.size());
    for (std::string &name : names)
        entries.push_back({QString::fromUtf8(name), std::move(name)});

    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const int order = a.key.compare(b.key, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
    });

    for (std::size_t i = 0; i < entries.size(); ++i)
        names[i] = std::move(entries[i].name);
}
