/*
 * Turns free text and version numbers into gtest case names made of letters, digits and
 * underscores.
 */
#include "tests/ParamNames.h"

namespace morvane::testnames {

std::string FromText(std::string_view text) {
    std::string out;
    for (char c : text) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (word)
            out += c;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    // Text with no letter or digit, such as "--", becomes "_", so no name is empty.
    return out.empty() ? "_" : out;
}

std::string Version(int32_t ver, bool unicode) { return "v" + std::to_string(ver) + (unicode ? "_utf16" : ""); }

}  // namespace morvane::testnames
