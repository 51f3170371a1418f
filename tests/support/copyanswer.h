#pragma once

#include "platform/filesystem.h"

#include <string>

// What a copy answered, as one value a row of a table can name: done, or the kind of
// failure.
enum class CopyAnswer { Ok, TargetExists, SameFile, Stopped, Failed, PassedBy };

inline CopyAnswer answerOf(platform::CopyFailure failure)
{
    switch (failure) {
    case platform::CopyFailure::TargetExists:
        return CopyAnswer::TargetExists;
    case platform::CopyFailure::SameFile:
        return CopyAnswer::SameFile;
    case platform::CopyFailure::Stopped:
        return CopyAnswer::Stopped;
    case platform::CopyFailure::Failed:
        return CopyAnswer::Failed;
    case platform::CopyFailure::PassedBy:
        return CopyAnswer::PassedBy;
    }
    return CopyAnswer::Failed;
}

// Copies through fileSystem.copyFile; error, when given, receives the reason of a copy not
// made, and record the record of one made.
inline CopyAnswer copyWith(platform::FileSystem &fileSystem, const std::string &from, const std::string &to,
                           platform::CopyMode mode, const platform::KeepGoing &keepGoing, std::string *error = nullptr,
                           platform::CopyRecord *record = nullptr, const platform::FileIdentity *listed = nullptr)
{
    const platform::CopyOutcome outcome = fileSystem.copyFile(from, to, mode, keepGoing, listed);
    if (!outcome) {
        if (error)
            *error = outcome.error().reason;
        return answerOf(outcome.error().kind);
    }
    if (record)
        *record = *outcome;
    return CopyAnswer::Ok;
}
