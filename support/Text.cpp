// Strings, character filters and text substitution.
#include "support/Text.h"

#include <algorithm>

namespace morvane {

// ---- Case mapping ---------------------------------------------------------------
// Simple one-to-one Unicode case mappings from a generated table, the same on
// every machine whatever its locale, so the result always has the length of
// its argument. Characters outside the Basic Multilingual Plane (surrogate
// halves here) stay as they are.

namespace {

struct CaseRange {
    char16_t first;
    char16_t last;
    uint8_t stride;  // every stride-th character from first maps
    int32_t delta;
};
#include "support/CaseTables.inc"

template <size_t N>
char16_t MapCase(char16_t c, const CaseRange (&ranges)[N]) {
    auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                               [](char16_t v, const CaseRange& r) { return v < r.first; });
    if (it == std::begin(ranges)) return c;
    const CaseRange& r = *(it - 1);
    if (c > r.last || (c - r.first) % r.stride != 0) return c;
    return static_cast<char16_t>(c + r.delta);
}

}  // namespace

std::u16string UpperCaseStr(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) {
        if (c < 0x80)
            c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
        else
            c = MapCase(c, kUpperRanges);
    }
    return out;
}

std::u16string LowerCaseStr(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) {
        if (c < 0x80)
            c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
        else
            c = MapCase(c, kLowerRanges);
    }
    return out;
}

// ---- Substrings ---------------------------------------------------------------------

int StrIndexOf(std::u16string_view sub, std::u16string_view s) {
    if (sub.empty() || s.empty()) return -1;
    size_t at = s.find(sub);
    return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

std::u16string StrFrom(std::u16string_view s, int index) {
    size_t from = static_cast<size_t>(std::max(index, 0));
    return from >= s.size() ? std::u16string() : std::u16string(s.substr(from));
}

std::u16string StrMid(std::u16string_view s, int index, int count) {
    size_t from = static_cast<size_t>(std::max(index, 0));
    if (count < 0 || from >= s.size()) return {};
    return std::u16string(s.substr(from, static_cast<size_t>(count)));
}

// ---- Character filters ----------------------------------------------------------------

std::u16string RemoveControlChars(std::u16string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (char16_t c : s)
        if (c >= 0x20) out.push_back(c);
    return out;
}

namespace {
bool IsBlank(char16_t c) { return c <= 0x20 || c == u'\u3000'; }
}  // namespace

std::u16string RemoveBlanks(std::u16string_view s) {
    std::u16string out;
    for (char16_t c : s)
        if (!IsBlank(c)) out.push_back(c);
    return out;
}

bool IsAllBlank(std::u16string_view s) { return std::all_of(s.begin(), s.end(), IsBlank); }

// "^m" and "\n" are the line-break marks of texts typed in the CAD program;
// a stored name or text must not keep them, nor control characters, and must
// not turn empty (the program treats an empty text as absent).
std::u16string CleanStoredText(std::u16string_view s) {
    if (s.empty()) return {};
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (i + 1 < s.size() && ((s[i] == u'^' && s[i + 1] == u'm') || (s[i] == u'\\' && s[i + 1] == u'n'))) {
            i += 2;
            continue;
        }
        if (s[i] >= 0x20) out.push_back(s[i]);
        ++i;
    }
    return out.empty() ? std::u16string(u" ") : out;
}

bool IsStoredClean(std::u16string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] < 0x20) return false;
        if (i + 1 < s.size() && ((s[i] == u'^' && s[i + 1] == u'm') || (s[i] == u'\\' && s[i + 1] == u'n')))
            return false;
    }
    return true;
}

bool IsHalfWidthChar(char16_t c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0xFF61 && c <= 0xFF9F); }

CutResult CutByWidth(std::u16string_view s, int start, int maxWidth) {
    CutResult r;
    r.next = start;
    if (start < 0) start = 0;  // callers never pass one; read from the front
    size_t i = static_cast<size_t>(start);
    if (i >= s.size()) return r;
    for (int width = 0; i < s.size(); ++i) {
        int w = IsHalfWidthChar(s[i]) ? 1 : 2;
        if (width + w > maxWidth) break;
        r.part.push_back(s[i]);
        width += w;
    }
    r.next = static_cast<int>(i);
    return r;
}


// ---- Text substitution and writer defaults ------------------------------------------------

std::vector<TStr2List>& SubstitutionTable() {
    thread_local std::vector<TStr2List> table;
    return table;
}

bool& TextSubstitutionOn() {
    thread_local bool on = false;
    return on;
}

void ApplyTextSubstitution(std::u16string& s) {
    if (!TextSubstitutionOn() || !s.starts_with(u"%%")) return;
    for (const TStr2List& pair : SubstitutionTable()) {
        if (pair.s1 == s) {
            s = pair.s2;
            return;
        }
    }
}

void ResetWriterDefaults() {
    TextSubstitutionOn() = false;
    SubstitutionTable().clear();
}

int WriterFallbackPenColor() { return 1; }
int WriterFallbackLineType() { return 1; }

}  // namespace morvane
