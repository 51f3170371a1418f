#pragma once

#include "platform/filesystem.h"

#include <QString>

#include <string>

// True when an ordinary file matches the trimmed name (wildcards honoured). Never fails.
bool fileExists(platform::FileSystem &fileSystem, const QString &fileName);
// The same for a path held as bytes (names on disk need not be valid UTF-8).
bool fileExists(platform::FileSystem &fileSystem, const std::string &fileName);

// Copies the file at from to the path to, answering how it went; the caller decides what a failure
// means. The target appears whole or not at all. Replace replaces an existing file once
// the copy is complete; NoClobber answers TargetExists instead of touching it. keepGoing
// runs between chunks of a long copy and abandons it by answering false. listed holds the
// copy to the entry as it was listed. The answer is what was read and made, or why not.
platform::CopyOutcome copyOneFile(platform::FileSystem &fileSystem, const std::string &from,
                                  const std::string &to, platform::CopyMode mode = platform::CopyMode::Replace,
                                  const platform::KeepGoing &keepGoing = {},
                                  const platform::FileIdentity *listed = nullptr);

// Moves one file to the desktop trash, from where the desktop can restore it; with expected
// given, only while it is still that file. True when it went there. trashedAs, when given,
// receives where it went if the trash tells; failure why a file still there did not go.
bool sendToTrash(platform::FileSystem &fileSystem, const std::string &path,
                 const platform::FileIdentity *expected = nullptr, std::string *trashedAs = nullptr,
                 std::string *failure = nullptr);

// Sends the original at path to the trash, with expected given only while it is still that file.
// Silent about a file that cannot go there: it stays where it is and the answer is true.
// Answers false only when another file now stands at path, which stays in place:
// the file that was copied is no longer the one that would go. The journal of the run learns
// whether it went, and where, through the two optional answers; failure receives why a
// file that stays could not go.
bool trashOriginal(platform::FileSystem &fileSystem, const std::string &path,
                   const platform::FileIdentity *expected = nullptr, bool *moved = nullptr,
                   std::string *trashedAs = nullptr, std::string *failure = nullptr);
