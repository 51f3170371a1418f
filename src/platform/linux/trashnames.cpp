#include "platform/linux/trashnames.h"

#include "platform/linux/trashbasics.h"

#include <algorithm>

namespace platform {

namespace {

// The cut of a name at most limit bytes long that splits no UTF-8 character.
std::size_t characterBoundary(const std::string &text, std::size_t limit)
{
    std::size_t cut = std::min(limit, text.size());
    for (int back = 0; back < 3 && cut > 0 && cut < text.size()
         && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
         ++back)
        --cut;
    return cut;
}

} // namespace

std::string escapedTrashPath(const std::string &path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xF];
        }
    }
    return escaped;
}

std::string trashEntryName(const std::string &name, int attempt)
{
    const std::string numbered = attempt <= 1 ? name : name + "." + std::to_string(attempt);
    if (numbered.size() <= kLongestTrashName)
        return numbered;
    // Too long for its record: the start of the name, a number that keeps it apart from
    // every other shortened name, and the extension a viewer goes by.
    std::string extension;
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= kLongestKeptExtension)
        extension = name.substr(dot);
    const std::string mark = "~" + std::to_string(std::max(attempt, 1));
    const std::size_t room = kLongestTrashName - mark.size() - extension.size();
    return name.substr(0, characterBoundary(name, room)) + mark + extension;
}

} // namespace platform
