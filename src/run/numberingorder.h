#pragma once

#include "renameoptions.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform { class FileSystem; }

// The base name that makes files a pair: the name before its last dot, without regard to
// case (IMG_0001.CR2, img_0001.jpg and IMG_0001.xmp share IMG_0001).
QString pairKey(const std::string &name);

// Which number each listed file shares: for names[i], the index of its group. Without
// keepPairs every file has a number of its own. With it the files of one base name share
// one, except where two of them would get one new name (the same extension, or every
// extension removed or replaced): each such file then starts a group of its own. Groups are
// formed from each base name's files in name order, so the groups are the same in whatever
// order names come; they are numbered in the order of their first file in names.
std::vector<std::uint32_t> numberGroups(const RenameOptions &options, const std::vector<std::string> &names,
                                        std::uint32_t *groupCount = nullptr);

// What the order went by for each file that was ordered by a time ("taken 2024-05-01
// 10:00:02", "modified 2024-05-02 08:00:00"), for the plan's details.
using OrderKeys = std::unordered_map<std::string, QString>;

// Puts a listing in name order into the run's numbering order: by Options.order, ties kept
// in name order (natural order: runs of ASCII digits by their value, file2 before file10,
// the rest without regard to case, the same under every locale; file02 and file2 tie), and
// with keepPairs the files of a group next to each other (in name order), the group placed
// where its first file falls. Reads each file's time for the orders by time; a file whose
// time cannot be read sorts as of time zero. keys, when given, receives what each file was
// ordered by. keepGoing, when given, is called between the files whose times are read (a
// window turns its event loop there); once it answers false the listing is left as it was
// and the answer is false.
bool orderListing(const std::string &fromPrefix, const RenameOptions &options, std::vector<std::string> &names,
                  OrderKeys *keys = nullptr, const std::function<bool()> &keepGoing = {});

// The highest number the To folder's files carry under the run's prefix: names made of the
// prefix (as a new name begins), ASCII digits and an extension or none. 0 when there is
// none or the folder cannot be read.
qint32 highestNumberIn(platform::FileSystem &fileSystem, const std::string &toPrefix, const QString &filePrefix);

// The first number a run tries, by the start choice.
qint32 firstNumberFor(platform::FileSystem &fileSystem, const RenameOptions &options, const std::string &toPrefix);

// Whether the numbering choices are all as they always were: name order, from 1, a number
// per file.
bool numberingIsDefault(const RenameOptions &options);

// One line of the review for each numbering choice that is not its default.
QStringList numberingReviewLines(const RenameOptions &options);

// The order as the plan's details name it.
QString orderDescription(NumberingOrder order);
