// Routines on UTF-16 strings: case mapping, substrings, character filters,
// cutting by display width, and the writer's text substitution.
//
// A "character" here is one UTF-16 code unit; a surrogate pair counts as two.
// No routine raises an error for malformed input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// ---- Case mapping and substrings --------------------------------------------

std::u16string UpperCaseStr(std::u16string_view s);
std::u16string LowerCaseStr(std::u16string_view s);
int StrIndexOf(std::u16string_view sub, std::u16string_view s);
std::u16string StrFrom(std::u16string_view s, int index);
std::u16string StrMid(std::u16string_view s, int index, int count);

// ---- Character filters ---------------------------------------------------------

std::u16string RemoveControlChars(std::u16string_view s);
std::u16string RemoveBlanks(std::u16string_view s);
// True when RemoveBlanks would give an empty string.
bool IsAllBlank(std::u16string_view s);
// Drops "^m" and "\n" (backslash, small n) pairs and every character below
// U+0020; a non-empty text that becomes empty is returned as " ".
std::u16string CleanStoredText(std::u16string_view s);
// True when CleanStoredText would give `s` back unchanged, as for most texts.
bool IsStoredClean(std::u16string_view s);
bool IsHalfWidthChar(char16_t c);

struct CutResult {
    std::u16string part;
    int next = 0;
};
CutResult CutByWidth(std::u16string_view s, int start, int maxWidth);

// ---- Text substitution -------------------------------------------------------------
// Process-wide in the original design; kept per thread here so that parallel
// conversions never share them. Nothing in this program fills the table.

struct TStr2List {
    std::u16string s1;
    std::u16string s2;
};
std::vector<TStr2List>& SubstitutionTable();
bool& TextSubstitutionOn();
void ApplyTextSubstitution(std::u16string& s);
void ResetWriterDefaults();
// Fallback pen colour and line type of the attribute writer (always 1).
int WriterFallbackPenColor();
int WriterFallbackLineType();

}  // namespace morvane
