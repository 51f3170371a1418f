#include "photodate.h"

#if defined(QUILLET_HAS_EXIV2)
// exiv2 0.27 still hands out std::auto_ptr, which C++17 deprecates.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
#include <exiv2/exiv2.hpp>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#endif

#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>

namespace {

constexpr std::int64_t kSecond = 1000000000;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = unsigned(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + std::int64_t(dayOfEra) - 719468;
}

void civilFromDays(std::int64_t days, std::int64_t &year, unsigned &month, unsigned &day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = std::int64_t(yearOfEra) + era * 400 + (month <= 2);
}

// Digits at text[at, at + count) as a number; false unless all are digits.
bool digitsAt(const std::string &text, std::size_t at, std::size_t count, unsigned &value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + unsigned(text[i] - '0');
    }
    return true;
}

// The fraction of a second that digits (after a dot, or Exif's SubSecTime) stand for.
std::int64_t fractionNs(const std::string &digits)
{
    std::int64_t ns = 0;
    std::int64_t scale = kSecond / 10;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        ns += (c - '0') * scale;
        scale /= 10;
        if (scale == 0)
            break;
    }
    return ns;
}

#if defined(QUILLET_HAS_EXIV2)
// The first of keys that holds a date, as wall time.
template <typename Key, typename Data>
std::optional<std::int64_t> firstDate(const Data &data, std::initializer_list<const char *> keys,
                                      const char *subSecondsKey = nullptr)
{
    for (const char *key : keys) {
        const auto found = data.findKey(Key(key));
        if (found == data.end())
            continue;
        std::string subSeconds;
        if (subSecondsKey) {
            const auto sub = data.findKey(Key(subSecondsKey));
            if (sub != data.end())
                subSeconds = sub->toString();
        }
        if (const std::optional<std::int64_t> taken = parseTakenDate(found->toString(), subSeconds))
            return taken;
    }
    return std::nullopt;
}

void prepareReader()
{
    // The reader's own warnings about a damaged file would land on the terminal; a file it
    // cannot read is told by the order it takes instead. XMP's parser is set up once, before
    // any thread reads.
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        // HEIF, AVIF and CR3 photos (where the library was built to read them).
        Exiv2::enableBMFF(true);
    });
}
#endif

} // namespace

std::optional<std::int64_t> parseTakenDate(const std::string &text, const std::string &subSeconds)
{
    // "YYYY:MM:DD HH:MM:SS" (Exif) or "YYYY-MM-DDTHH:MM:SS" (XMP); a zone after it is the
    // camera's and is left out like Exif's own offset tags, so both forms compare alike.
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() < 19 || !digitsAt(text, 0, 4, year) || !digitsAt(text, 5, 2, month) || !digitsAt(text, 8, 2, day)
        || !digitsAt(text, 11, 2, hour) || !digitsAt(text, 14, 2, minute) || !digitsAt(text, 17, 2, second))
        return std::nullopt;
    const char dateMark = text[4];
    if ((dateMark != ':' && dateMark != '-') || text[7] != dateMark || (text[10] != ' ' && text[10] != 'T')
        || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    // Nanoseconds hold the years 1678 to 2262; a camera's date far outside them is a clock
    // never set, or damage.
    if (year < 1800 || year > 2200 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59
        || second > 60)
        return std::nullopt;
    std::int64_t ns = (daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second) * kSecond;
    if (text.size() > 20 && text[19] == '.')
        ns += fractionNs(text.substr(20));
    else
        ns += fractionNs(subSeconds);
    return ns;
}

bool photoDatesReadable()
{
#if defined(QUILLET_HAS_EXIV2)
    return true;
#else
    return false;
#endif
}

std::optional<std::int64_t> photoTakenIn(const unsigned char *data, std::size_t size)
{
    if (!data || size == 0)
        return std::nullopt;
#if defined(QUILLET_HAS_EXIV2)
    prepareReader();
    try {
        auto image = Exiv2::ImageFactory::open(data, size);
        if (!image.get())
            return std::nullopt;
        image->readMetadata();
        if (auto taken = firstDate<Exiv2::ExifKey>(image->exifData(),
                                   {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTimeOriginal"},
                                   "Exif.Photo.SubSecTimeOriginal"))
            return taken;
        return firstDate<Exiv2::XmpKey>(image->xmpData(),
                         {"Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated", "Xmp.xmp.CreateDate"});
    } catch (const std::exception &) {
        // A damaged or hostile file: the reader gives up, and the file has no date taken.
    } catch (...) {
    }
#endif
    return std::nullopt;
}

std::optional<std::int64_t> photoTakenAt(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    // One buffer per thread for thousands of photos read one after another, left
    // uninitialised: a small photo's read touches only the memory it fills.
    thread_local const std::unique_ptr<unsigned char[]> head(new unsigned char[PhotoHeadBytes]);
    const std::size_t got = std::fread(head.get(), 1, PhotoHeadBytes, file);
    std::fclose(file);
    return photoTakenIn(head.get(), got);
}

std::int64_t localWallTime(std::int64_t epochNs)
{
    std::int64_t seconds = epochNs / kSecond;
    std::int64_t rest = epochNs % kSecond;
    if (rest < 0) {
        rest += kSecond;
        --seconds;
    }
    const std::time_t time = std::time_t(seconds);
    std::tm local{};
#if defined(_WIN32)
    if (localtime_s(&local, &time) != 0)
        return epochNs;
#else
    if (!localtime_r(&time, &local))
        return epochNs;
#endif
    const std::int64_t days = daysFromCivil(std::int64_t(local.tm_year) + 1900, unsigned(local.tm_mon + 1),
                                            unsigned(local.tm_mday));
    return (days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * kSecond + rest;
}

std::string wallTimeText(std::int64_t wallNs)
{
    std::int64_t seconds = wallNs / kSecond;
    if (wallNs % kSecond < 0)
        --seconds;
    std::int64_t days = seconds / 86400;
    std::int64_t inDay = seconds % 86400;
    if (inDay < 0) {
        inDay += 86400;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(year), month,
                  day, static_cast<long long>(inDay / 3600), static_cast<long long>(inDay / 60 % 60),
                  static_cast<long long>(inDay % 60));
    return text;
}
