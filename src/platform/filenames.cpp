#include "platform/filenames.h"

#include <random>

namespace platform {

bool isTemporaryName(std::string_view name)
{
    if (name.size() != TemporaryPrefix.size() + TemporarySuffixLength || !name.starts_with(TemporaryPrefix))
        return false;
    for (const char c : name.substr(TemporaryPrefix.size()))
        if (TemporaryAlphabet.find(c) == std::string_view::npos)
            return false;
    return true;
}

std::string randomTemporaryName()
{
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, TemporaryAlphabet.size() - 1);
    std::string name(TemporaryPrefix);
    for (std::size_t i = 0; i < TemporarySuffixLength; ++i)
        name += TemporaryAlphabet[pick(generator)];
    return name;
}

} // namespace platform
