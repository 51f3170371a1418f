#pragma once

// The shell's recycle bin, read item by item: what each item came from, and the way back.

#include <string>
#include <vector>

namespace platform::win32 {

// The folder part of every trashedAs that names an item of the recycle bin: the bin's own
// name in the shell, which no file path can be.
inline constexpr std::string_view RecycleBinFolder = "::{645ff040-5081-101b-9f08-00aa002f954e}";

struct RecycledItem {
    std::wstring key;            // the item's parsing name in the bin, unique there
    std::wstring originalPath;   // where it was deleted from
    std::wstring fileSystemPath; // where its data lies ($R...), empty where the bin does not tell
    std::wstring recordPath;     // the bin's record of it ($I...), beside the data
};

// The items of the bin that came from originalPath (compared as the system compares names,
// without regard to case). False when the bin cannot be read.
bool recycledFrom(const std::wstring &originalPath, std::vector<RecycledItem> &items);

// The item of that key, when the bin still holds it.
bool findRecycled(const std::wstring &key, RecycledItem &item);

enum class PutBack { Done, Taken, Gone, Failed };

// Puts the item back at target, never onto anything that stands there: its data is moved
// where the bin tells where it lies; otherwise the shell's own restore is asked for it, which
// puts it back only at the path it came from.
PutBack putBack(const RecycledItem &item, const std::wstring &target, std::string *error);

} // namespace platform::win32
