#pragma once

// What a name may be on this system, and the names the copy gives its data before it is
// published. One rule for the whole program: the run, the copy, the clean-up of leftovers
// and the tests all ask here.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// A copy's data lives under ".quillet-tmp-" and six letters or digits (hidden on every
// system) until it takes its final name. The same on every platform, so that a folder
// carried from one system to another is still understood.
inline constexpr std::string_view TemporaryPrefix = ".quillet-tmp-";
inline constexpr std::size_t TemporarySuffixLength = 6;
inline constexpr std::string_view TemporaryAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The mark a copy puts on its temporary while it carries a temporary name: an extended
// attribute on Linux, an alternate data stream on Windows. A file with a temporary's name
// but without the mark is someone else's and is never touched.
inline constexpr std::string_view TemporaryMarkName = "user.quillet.temporary";
inline constexpr std::string_view TemporaryMarkStream = ":quillet.temporary";
inline constexpr std::string_view TemporaryMarkValue = "copy in progress";

bool isTemporaryName(std::string_view name);
// A fresh candidate; the caller makes sure it is free by creating it exclusively.
std::string randomTemporaryName();

// A text that goes into every new name (the prefix, a replacement extension) must not let
// the name leave the folder or name something other than what is shown.
bool namePartIsSafe(std::string_view part);
// The new name is one file name inside the folder it is written to.
bool isOneFileName(std::string_view name);

} // namespace platform
