// Names of parameterised test cases as ctest lists them, e.g.
// "Versions/HeaderVersion.ReadsEveryField/v700_utf16": gtest takes letters,
// digits and underscores only, and shows anything else as the parameter's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane::testnames {

// Free text as a case name: every run of other characters becomes one "_".
std::string FromText(std::string_view text);

// "v700", with "_utf16" for a drawing whose strings are UTF-16.
std::string Version(int32_t ver, bool unicode = false);

// A generator for cases that carry their own `name`.
struct ByName {
    template <class Info>
    std::string operator()(const Info& info) const {
        return FromText(info.param.name);
    }
};

// A generator for cases that are a version number.
struct ByVersion {
    template <class Info>
    std::string operator()(const Info& info) const {
        return Version(info.param);
    }
};

}  // namespace morvane::testnames
