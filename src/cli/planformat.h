#pragma once

#include "run/renameplan.h"

#include <QByteArray>
#include <QString>

#include <string_view>

// A dry run's plan in the forms a script reads.
enum class PlanFormat {
    Lines, // "old -> new", each name quoted as a shell takes it back where it must be
    Nul,   // old and new name of each copy, each ended by a NUL byte, as the bytes on disk
    Json,  // one JSON object (planAsJson)
};

// bytes as a JSON string, quotes included. Valid UTF-8 stays as it is but for ", \ and the
// control characters (and U+2028, U+2029, which some readers take for line ends), which are
// escaped; a byte that is not part of valid UTF-8 is written \udcXX, XX its value in hex:
// the lone low surrogate that no text holds, which Python's surrogateescape and Quillet's
// own nameText turn back into that byte.
void appendJsonString(QByteArray &out, std::string_view bytes);

// The plan as one object, on lines of its own for each file:
//   {"from": …, "to": …, "makesToFolder": bool, "files": [
//   {"old": …, "new": …, "action": "copy" | "skip" | "stop", "replaces": true, "taken": […],
//    "reason": …}, …],
//   "stop": the cause the run will stop for, or null}
// "replaces", "taken" and "reason" are there only where they say something; "new" is
// missing only from a file that stops before it has a number.
QByteArray planAsJson(const RenamePlan &plan, const QString &fromFolder, const QString &toFolder);

// Old and new name of each file the plan copies, each ended by a NUL byte.
QByteArray planAsNulSeparated(const RenamePlan &plan);
