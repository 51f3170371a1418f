#include "wildcard.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace platform {

namespace {

// Bytes that are not part of a well-formed UTF-8 sequence stand for themselves, mapped
// into the lone-surrogate range that no valid sequence decodes to, so a name with
// broken bytes still matches itself and '?' takes one such byte.
constexpr char32_t kInvalidByteBase = 0xDC00;

// Lower case for the scripts file names are most often written in: Latin (with
// Latin-1, Extended-A and the Vietnamese block), Greek, Cyrillic and fullwidth Latin.
// Other letters compare exactly, as their bytes are.
char32_t foldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        if ((c <= 0x12F || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && c % 2 == 0)
            return c + 1;
        if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 1)
            return c + 1;
        if (c == 0x178)
            return 0xFF;
        return c;
    }
    if (c >= 0x386 && c <= 0x3AB) {
        if (c >= 0x391 && c != 0x3A2)
            return c + 32;
        if (c == 0x386)
            return 0x3AC;
        if (c >= 0x388 && c <= 0x38A)
            return c + 37;
        if (c == 0x38C)
            return 0x3CC;
        if (c == 0x38E || c == 0x38F)
            return c + 63;
        return c;
    }
    if (c == 0x3C2) // final sigma is the same letter as sigma
        return 0x3C3;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        && c % 2 == 0)
        return c + 1;
    if (c >= 0x4C1 && c <= 0x4CE && c % 2 == 1)
        return c + 1;
    if (((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) && c % 2 == 0)
        return c + 1;
    if (c >= 0xFF21 && c <= 0xFF3A)
        return c + 32;
    return c;
}

void foldCodePoints(std::string_view text, std::u32string &result)
{
    result.clear();
    result.reserve(text.size());
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = byteAt(i);
        std::size_t length = 0;
        char32_t value = 0;
        char32_t smallest = 0;
        if (lead < 0x80) {
            result.push_back(foldCase(lead));
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, value = lead & 0x1F, smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, value = lead & 0x0F, smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, value = lead & 0x07, smallest = 0x10000;
        }
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = byteAt(i + k);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                value = (value << 6) | (next & 0x3F);
        }
        if (valid && (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)))
            valid = false;
        if (valid) {
            result.push_back(foldCase(value));
            i += length;
        } else {
            result.push_back(kInvalidByteBase + lead);
            ++i;
        }
    }
}

std::u32string foldedCodePoints(std::string_view text)
{
    std::u32string result;
    foldCodePoints(text, result);
    return result;
}

// '*' and '?' only. Backtracks to the last star alone, so the cost stays at
// pattern length times name length whatever the pattern (no exponential blow-up on
// "*a*a*a*...b").
bool matchCodePoints(std::u32string_view pattern, std::u32string_view name)
{
    constexpr std::size_t none = std::u32string_view::npos;
    std::size_t p = 0, n = 0, starAt = none, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starAt != none) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

// Both folded.
bool matchFolded(std::u32string_view p, std::u32string_view foldedName)
{
    const std::size_t size = p.size();

    // A closing ".*" also matches a name that ends before the dot, so "*.*" takes every
    // name (README too) and "photo.*" takes "photo" as well as "photo.jpg".
    if (size >= 2 && p[size - 2] == U'.' && p[size - 1] == U'*')
        return matchCodePoints(p.substr(0, size - 2), foldedName) || matchCodePoints(p, foldedName);

    // A closing "." asks for a name without an extension: "*." takes only names without
    // any dot, which is what an empty type in the filter list means.
    if (size >= 1 && p[size - 1] == U'.')
        return foldedName.find(U'.') == std::u32string_view::npos
            && matchCodePoints(p.substr(0, size - 1), foldedName);

    return matchCodePoints(p, foldedName);
}

} // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    return matchFolded(foldedCodePoints(pattern), foldedCodePoints(name));
}

WildcardMatcher::WildcardMatcher(const std::vector<std::string> &patterns)
{
    for (const std::string &pattern : patterns) {
        std::u32string folded = foldedCodePoints(pattern);
        m_everyName = m_everyName || folded == U"*" || folded == U"*.*";
        // Neither a closing "." nor a closing ".*", which matchFolded reads in their own ways.
        const std::u32string_view ending = std::u32string_view(folded).substr(std::min<std::size_t>(1, folded.size()));
        const bool endingOnly = !folded.empty() && folded.front() == U'*' && !ending.empty() && ending.back() != U'.'
            && ending.find_first_of(U"*?") == std::u32string_view::npos;
        std::string asciiEnding;
        if (endingOnly && std::all_of(ending.begin(), ending.end(), [](char32_t c) { return c < 0x80; }))
            asciiEnding.assign(ending.begin(), ending.end());
        m_patterns.push_back({std::move(folded), endingOnly, std::move(asciiEnding)});
    }
}

bool WildcardMatcher::matchesAny(std::string_view name)
{
    if (m_everyName)
        return true;
    bool folded = false;
    for (const Pattern &pattern : m_patterns) {
        // No code point beyond ASCII folds into ASCII, and an ASCII byte is always a code
        // point of its own: an ASCII ending is the name's last bytes, lowered, or no match.
        if (!pattern.asciiEnding.empty()) {
            const std::string &ending = pattern.asciiEnding;
            if (name.size() < ending.size())
                continue;
            const std::string_view last = name.substr(name.size() - ending.size());
            if (std::equal(last.begin(), last.end(), ending.begin(), [](char c, char e) {
                    return (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) == e;
                }))
                return true;
            continue;
        }
        if (!folded) {
            foldCodePoints(name, m_name);
            folded = true;
        }
        const std::u32string_view foldedName = m_name;
        const bool matches = pattern.endingOnly ? foldedName.ends_with(std::u32string_view(pattern.folded).substr(1))
                                                : matchFolded(pattern.folded, foldedName);
        if (matches)
            return true;
    }
    return false;
}

} // namespace platform
