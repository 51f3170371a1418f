#include "numberingorder.h"

#include "attributesahead.h"
#include "namegeneration.h"
#include "nametext.h"
#include "photodate.h"

#include "platform/filesystem.h"
#include "platform/workerthreads.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <numeric>
#include <system_error>

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The listing's own order of two names: without regard to case, then by their bytes.
int nameCompare(const QString &left, const QString &right, const std::string &leftBytes,
                const std::string &rightBytes)
{
    if (const int compared = left.compare(right, Qt::CaseInsensitive); compared != 0)
        return compared;
    return leftBytes.compare(rightBytes);
}

int naturalCompare(const QString &left, const QString &right, const std::string &leftBytes,
                   const std::string &rightBytes)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        const bool leftDigits = isDigit(left[i]);
        const bool rightDigits = isDigit(right[j]);
        qsizetype iEnd = i;
        while (iEnd < left.size() && isDigit(left[iEnd]) == leftDigits)
            ++iEnd;
        qsizetype jEnd = j;
        while (jEnd < right.size() && isDigit(right[jEnd]) == rightDigits)
            ++jEnd;
        if (leftDigits && rightDigits) {
            // By value: leading zeros left out, then the longer run is the larger number.
            qsizetype a = i;
            while (a + 1 < iEnd && left[a] == u'0')
                ++a;
            qsizetype b = j;
            while (b + 1 < jEnd && right[b] == u'0')
                ++b;
            if (iEnd - a != jEnd - b)
                return iEnd - a < jEnd - b ? -1 : 1;
            if (const int compared = QStringView(left).sliced(a, iEnd - a).compare(QStringView(right).sliced(b, jEnd - b));
                compared != 0)
                return compared;
        } else {
            const int compared = QStringView(left).sliced(i, iEnd - i)
                                     .compare(QStringView(right).sliced(j, jEnd - j), Qt::CaseInsensitive);
            if (compared != 0)
                return compared;
        }
        i = iEnd;
        j = jEnd;
    }
    if (i < left.size() || j < right.size())
        return i < left.size() ? 1 : -1;
    return nameCompare(left, right, leftBytes, rightBytes);
}

std::int64_t modifiedNs(const std::string &path, bool &known)
{
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    known = !error;
    if (error)
        return 0;
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count();
}

} // namespace

QString pairKey(const std::string &name)
{
    const std::size_t dot = name.rfind('.');
    return nameText(dot == std::string::npos ? name : name.substr(0, dot)).toCaseFolded();
}

std::vector<std::uint32_t> numberGroups(const RenameOptions &options, const std::vector<std::string> &names,
                                        std::uint32_t *groupCount)
{
    std::vector<std::uint32_t> groups(names.size());
    if (!options.keepPairs) {
        std::iota(groups.begin(), groups.end(), 0u);
        if (groupCount)
            *groupCount = std::uint32_t(names.size());
        return groups;
    }

    QHash<QString, std::vector<std::size_t>> byBase;
    for (std::size_t i = 0; i < names.size(); ++i)
        byBase[pairKey(names[i])].push_back(i);

    // A label per group, the same whatever order names come in: its base name's files are
    // taken in name order, each joining the first group that has no file of its new
    // extension yet.
    std::vector<std::size_t> label(names.size());
    for (auto base = byBase.begin(); base != byBase.end(); ++base) {
        std::vector<std::size_t> &members = base.value();
        std::vector<QString> decoded;
        if (members.size() > 1) {
            std::sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
                return nameCompare(nameText(names[a]), nameText(names[b]), names[a], names[b]) < 0;
            });
        }
        std::vector<std::vector<QString>> extensionsOf; // per group of this base name
        std::vector<std::size_t> labelOf;               // its first file's index
        for (std::size_t member : members) {
            const QString extension =
                QString::fromStdString(copyExtensionFor(names[member], options.extensionMode, options.extensionText))
                    .toCaseFolded();
            std::size_t group = 0;
            while (group < extensionsOf.size()
                   && std::find(extensionsOf[group].begin(), extensionsOf[group].end(), extension)
                          != extensionsOf[group].end())
                ++group;
            if (group == extensionsOf.size()) {
                extensionsOf.emplace_back();
                labelOf.push_back(member);
            }
            extensionsOf[group].push_back(extension);
            label[member] = labelOf[group];
        }
    }

    std::unordered_map<std::size_t, std::uint32_t> number;
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto [found, added] = number.emplace(label[i], count);
        if (added)
            ++count;
        groups[i] = found->second;
    }
    if (groupCount)
        *groupCount = count;
    return groups;
}

bool orderListing(const std::string &fromPrefix, const RenameOptions &options, std::vector<std::string> &names,
                  OrderKeys *keys, const std::function<bool()> &keepGoing)
{
    if (options.order == NumberingOrder::Name && !options.keepPairs)
        return true;
    const std::size_t count = names.size();
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t(0));

    switch (options.order) {
    case NumberingOrder::Name:
        break;
    case NumberingOrder::Natural: {
        std::vector<QString> decoded(count);
        for (std::size_t i = 0; i < count; ++i)
            decoded[i] = nameText(names[i]);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return naturalCompare(decoded[a], decoded[b], names[a], names[b]) < 0;
        });
        break;
    }
    case NumberingOrder::Modified:
    case NumberingOrder::Taken: {
        const bool taken = options.order == NumberingOrder::Taken;
        struct FileTime {
            std::optional<std::int64_t> photo;
            std::int64_t modified = 0;
            bool known = false;
        };
        std::vector<FileTime> read(count);
        const auto readOne = [&](std::size_t i) {
            const std::string path = fromPrefix + names[i];
            FileTime &file = read[i];
            if (taken)
                file.photo = photoTakenAt(path);
            if (!file.photo)
                file.modified = modifiedNs(path, file.known);
        };
        // Thousands of photos are read on a few helper threads beside this one. Whoever takes
        // an index from next reads that file; no index is taken once every file is, so every
        // file is read when the helpers are joined. Each writes only its own entries of read.
        std::atomic<std::size_t> next{0};
        platform::WorkerThreads helpers;
        for (unsigned h = 0; h < AttributesAhead::helpersFor(count); ++h) {
            if (!helpers.start([&](std::stop_token stop) {
                    while (!stop.stop_requested()) {
                        const std::size_t i = next.fetch_add(1);
                        if (i >= count)
                            return;
                        readOne(i);
                    }
                }))
                break;
        }
        for (std::size_t turn = 1;; ++turn) {
            if (keepGoing && turn % 64 == 0 && !keepGoing()) {
                helpers.stopAndJoin();
                return false;
            }
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                break;
            readOne(i);
        }
        helpers.stopAndJoin();

        std::vector<std::int64_t> time(count);
        for (std::size_t i = 0; i < count; ++i) {
            const FileTime &file = read[i];
            // Taken dates are the camera's clock: a modification time joins them as the
            // local clock showed it.
            time[i] = file.photo ? *file.photo : file.known && taken ? localWallTime(file.modified) : file.modified;
            if (!keys)
                continue;
            QString key;
            if (file.photo)
                key = QStringLiteral("taken ") + QString::fromStdString(wallTimeText(*file.photo));
            else if (file.known)
                key = QStringLiteral("modified ") + QString::fromStdString(wallTimeText(localWallTime(file.modified)))
                    + (taken ? QStringLiteral(", no date taken") : QString());
            else
                key = QStringLiteral("no time could be read");
            (*keys)[names[i]] = key;
        }
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return time[a] < time[b]; });
        break;
    }
    }

    if (options.keepPairs) {
        // A group stands where its first file falls, its files after one another in name order.
        std::uint32_t groupCount = 0;
        const std::vector<std::uint32_t> group = numberGroups(options, names, &groupCount);
        std::vector<std::size_t> rank(count);
        for (std::size_t position = 0; position < count; ++position)
            rank[order[position]] = position;
        std::vector<std::size_t> groupRank(groupCount, std::numeric_limits<std::size_t>::max());
        for (std::size_t i = 0; i < count; ++i)
            groupRank[group[i]] = std::min(groupRank[group[i]], rank[i]);
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const std::size_t left = groupRank[group[a]];
            const std::size_t right = groupRank[group[b]];
            return left != right ? left < right : a < b;
        });
    }

    std::vector<std::string> ordered;
    ordered.reserve(count);
    for (std::size_t index : order)
        ordered.push_back(std::move(names[index]));
    names = std::move(ordered);
    return true;
}

qint32 highestNumberIn(platform::FileSystem &fileSystem, const std::string &toPrefix, const QString &filePrefix)
{
    std::vector<std::string> names;
    if (toPrefix.empty() || !fileSystem.listFiles(toPrefix, names))
        return 0;
    // The prefix as a new name begins: spaces in front of it are dropped, one behind it stays.
    std::string prefix = nameBytes(newBaseNameFor(filePrefix, QStringLiteral("1")));
    prefix.pop_back();
    constexpr std::int64_t most = std::numeric_limits<qint32>::max();
    std::int64_t highest = 0;
    for (const std::string &name : names) {
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::size_t at = prefix.size();
        std::int64_t value = 0;
        while (at < name.size() && name[at] >= '0' && name[at] <= '9') {
            value = value * 10 + (name[at] - '0');
            if (value > most)
                break;
            ++at;
        }
        if (at == prefix.size() || value > most || (at < name.size() && name[at] != '.'))
            continue;
        highest = std::max(highest, value);
    }
    return qint32(highest);
}

qint32 firstNumberFor(platform::FileSystem &fileSystem, const RenameOptions &options, const std::string &toPrefix)
{
    if (!options.startAfterHighest)
        return std::max<qint32>(1, options.startNumber);
    const qint32 highest = highestNumberIn(fileSystem, toPrefix, options.filePrefix);
    return highest == std::numeric_limits<qint32>::max() ? highest : highest + 1;
}

bool numberingIsDefault(const RenameOptions &options)
{
    return options.order == NumberingOrder::Name && options.startNumber == 1 && !options.startAfterHighest
        && !options.keepPairs;
}

QString orderDescription(NumberingOrder order)
{
    switch (order) {
    case NumberingOrder::Name:
        return QStringLiteral("by name");
    case NumberingOrder::Natural:
        return QStringLiteral("by name, numbers in names by their value (2 before 10)");
    case NumberingOrder::Modified:
        return QStringLiteral("by the time each file was last modified");
    case NumberingOrder::Taken:
        return QStringLiteral("by the date each photo was taken (a file without one by the time it was last modified)");
    }
    return QString();
}

QStringList numberingReviewLines(const RenameOptions &options)
{
    QStringList lines;
    if (options.order != NumberingOrder::Name)
        lines << QStringLiteral("The files will be numbered ") + orderDescription(options.order) + u'.';
    if (options.startAfterHighest)
        lines << QStringLiteral("Numbering will start after the highest number already in the target folder.");
    else if (options.startNumber != 1)
        lines << QStringLiteral("Numbering will start at %1.").arg(options.startNumber);
    if (options.keepPairs)
        lines << QStringLiteral("Files that share a base name (IMG_0001.CR2, IMG_0001.JPG) will share one number.");
    return lines;
}
