#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Windows-style wildcard match of one name, without regard to case: '*' any run,
// '?' one character, "*.*" every name, "*." names without a dot.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// Several patterns made ready once, for a listing that tests every name against each of
// them: a name is then decoded once, not once per pattern, and a pattern never again.
class WildcardMatcher {
public:
    explicit WildcardMatcher(const std::vector<std::string> &patterns);

    // Whether name matches any of the patterns, as wildcardMatch matches it. Keeps the
    // decoded name between calls, so one matcher serves one thread.
    bool matchesAny(std::string_view name);

private:
    struct Pattern {
        std::u32string folded;
        bool endingOnly; // "*" and then no wildcard, as "*.jpg": the name's ending decides
        std::string asciiEnding; // that ending, where it is all ASCII (lower case)
    };
    std::vector<Pattern> m_patterns;
    bool m_everyName = false; // "*" or "*.*" is among them
    std::u32string m_name;
};

} // namespace platform
