// Numbers, Booleans and colours.
#include "support/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "support/Text.h"

namespace morvane {

// ---- Numbers ----------------------------------------------------------------------------

bool IsFiniteDouble(double x) { return std::isfinite(x); }

namespace {

size_t SkipSpaces(std::u16string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    return i;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// Accepts [spaces][sign](digits | ("$"|"x"|"X"|"0x"|"0X") hexdigits), whole string.
int32_t StrToIntOrZero(std::u16string_view s) {
    size_t i = SkipSpaces(s);
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    std::u16string_view body = s.substr(std::min(i, s.size()));
    if (body.empty()) return 0;

    size_t hexAt = 0;
    if (body[0] == u'$' || body[0] == u'x' || body[0] == u'X')
        hexAt = 1;
    else if (body.size() >= 2 && body[0] == u'0' && (body[1] == u'x' || body[1] == u'X'))
        hexAt = 2;

    if (hexAt > 0) {
        std::u16string_view digits = body.substr(hexAt);
        if (digits.empty()) return 0;
        uint32_t pattern = 0;
        int significant = 0;
        for (char16_t c : digits) {
            int d = HexDigit(c);
            if (d < 0) return 0;
            if (significant > 0 || d != 0) ++significant;
            if (significant > 8) return 0;
            pattern = pattern << 4 | static_cast<uint32_t>(d);
        }
        return static_cast<int32_t>(negative ? 0u - pattern : pattern);
    }

    uint64_t magnitude = 0;
    const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    for (char16_t c : body) {
        if (!IsDigit(c)) return 0;
        magnitude = magnitude * 10 + static_cast<uint64_t>(c - u'0');
        if (magnitude > limit) return 0;
    }
    return static_cast<int32_t>(negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude));
}

// Accepts [spaces][sign] then at least one character of
// [digits][.[digits]][(E|e)[sign]digits], whole string, "." as decimal point.
// A form without any digit in front of the exponent ("." or "-.") is zero.
// A value beyond the range of a double is taken as malformed (0).
double StrToFloatOrZero(std::u16string_view s) {
    size_t i = SkipSpaces(s);
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    if (i >= s.size()) return 0;

    std::string text;  // ASCII form for std::from_chars
    auto takeDigits = [&] {
        size_t from = i;
        while (i < s.size() && IsDigit(s[i])) text.push_back(static_cast<char>(s[i++]));
        return i - from;
    };
    size_t mantissaDigits = takeDigits();
    if (i < s.size() && s[i] == u'.') {
        text.push_back('.');
        ++i;
        mantissaDigits += takeDigits();
    }
    if (i < s.size() && (s[i] == u'E' || s[i] == u'e')) {
        text.push_back('e');
        ++i;
        if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) text.push_back(static_cast<char>(s[i++]));
        if (takeDigits() == 0) return 0;
    }
    if (i != s.size()) return 0;
    if (mantissaDigits == 0) return 0;

    if (text[0] == '.') text.insert(text.begin(), '0');
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size()) {
        // from_chars also reports an underflow to below the smallest double
        // as out of range; that value is zero for every purpose here.
        return 0;
    }
    return negative ? -value : value;
}

std::u16string IntToDecStr(int32_t n) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    (void)ec;
    return std::u16string(buf, end);
}

// ---- Booleans and colours ----------------------------------------------------------------

bool StrToBoolLoose(std::u16string_view s) {
    static constexpr std::u16string_view kTrue[] = {u"T", u"TR", u"TRU", u"TRUE", u"1", u"\uFF11",
                                                    u"\u25CB", u"ON", u"\u771F", u"\u6B63"};
    if (s.empty() || s.size() > 4) return false;
    std::u16string upper = UpperCaseStr(s);
    return std::find(std::begin(kTrue), std::end(kTrue), upper) != std::end(kTrue);
}

std::u16string BoolToStr01(bool b) { return b ? u"1" : u"0"; }

// Components above 255 or below 0 spill into their neighbours as the stored
// format expects; the sum is formed without signed overflow.
int32_t RgbToColor(int32_t r, int32_t g, int32_t b) {
    uint32_t c = static_cast<uint32_t>(r) + static_cast<uint32_t>(g) * 256u + static_cast<uint32_t>(b) * 65536u;
    return static_cast<int32_t>(c);
}

Rgb ColorToRgb(int32_t c) { return Rgb{c % 256, (c / 256) % 256, (c / 65536) % 256}; }

}  // namespace morvane
