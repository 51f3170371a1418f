#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// When a photo was taken, from its Exif or XMP metadata. The time is the camera's clock as
// it wrote it, with no zone: two cameras set to the same local time compare as their owner
// expects. It is held as nanoseconds since 1970-01-01 00:00 of that clock ("wall time").

// The most of a file that is handed to the metadata reader. Exif and XMP sit in a photo's
// first segments; the rest of a large raw file or video is never read for them.
inline constexpr std::size_t PhotoHeadBytes = 512 * 1024;

// Whether this build reads photos' metadata at all (the Windows build does not): without
// it every file would be numbered by its modification time, so ordering by the date taken
// is refused rather than done by another order in its name.
bool photoDatesReadable();

// The date a photo was taken, read from the first PhotoHeadBytes of the file at path;
// nothing when the file cannot be read, is no picture the reader knows, is damaged, or
// carries no date (or a zero one). Never throws: the reader's failures are caught here.
std::optional<std::int64_t> photoTakenAt(const std::string &path);

// The same for the bytes of a file's head (a buffer a test or a fuzzer makes).
std::optional<std::int64_t> photoTakenIn(const unsigned char *data, std::size_t size);

// An Exif date ("2024:05:01 10:00:02", or the XMP form "2024-05-01T10:00:02.5+02:00") as
// wall time, with subSeconds (Exif's digits of a fraction: "5" is half a second) added.
// Nothing for a text that is no whole date and time, or a zero date.
std::optional<std::int64_t> parseTakenDate(const std::string &text, const std::string &subSeconds = std::string());

// Wall time of a moment given as nanoseconds since the epoch, by the local clock.
std::int64_t localWallTime(std::int64_t epochNs);

// Wall time as "2024-05-01 10:00:02".
std::string wallTimeText(std::int64_t wallNs);
