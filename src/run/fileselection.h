#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform { class FileSystem; }

// The listing's count is checked against this; a run never renames more files at once.
inline constexpr qint32 MaxFilesPerRun = 9999;

// Filtering applies only when it is chosen and its text, trimmed, is longer than one
// character, so a single-letter type does not filter.
bool filterApplies(bool filterOn, const QString &filterText);

// Cleans the filter text as typed: every space, then every ".", then one trailing ",", each
// step's text passed to shown (a window shows it where the text was typed). Answers the
// cleaned text, or nothing when the cleaning left it empty (the run then takes its error
// ending).
std::optional<QString> cleanFilterText(QString text, const std::function<void(const QString &)> &shown);

struct FilePatterns {
    QString filePattern; // what the review shows: "jpg", or "*.bmp;*.jpg"
    QString listPattern; // what the listing matches: "*.jpg", or "*.bmp;*.jpg"
};

// Pattern of a cleaned type list. Empty pieces are kept: "jpg,,bmp" also selects names
// without an extension.
FilePatterns buildFilePattern(const QString &filterText);

// Every file of folder whose name matches one of the ";"-separated pieces of listPattern,
// in name order without regard to case (file10 before file2); names that differ only in
// case follow plain byte order, so the order is the same on every call. Names keep the
// bytes they have on disk. links, when given, receives the listed names that are symbolic
// links. The listing stops at MaxFilesPerRun + 1 matching names, which it leaves unsorted:
// that many are refused whatever the rest of the folder holds. False, with no names, when
// the folder cannot be read.
bool listFolder(platform::FileSystem &fileSystem, const std::string &folder, const QString &listPattern,
                std::vector<std::string> &names, std::unordered_set<std::string> *links = nullptr);

// Sorts names into listing order.
void sortListing(std::vector<std::string> &names);
