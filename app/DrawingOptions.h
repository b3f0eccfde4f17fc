// The options of the settings page: what a batch run changes in each drawing.
// Numbers the user types (pen widths, margin, colour components) and the memo
// lines are kept as typed, so that the page and the settings file show and
// store exactly that ("99" or "abc" included); they are parsed once per run,
// by PlanChanges (DrawingChanges.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace morvane {

// A two-state flag of the drawing, offered as a pair of boxes ("turn it off",
// "turn it on"): at most one of them is checked, none keeps the drawing's own.
enum class Choice : uint8_t { Keep, Off, On };

// The text background mode (units digit of nMojiBG), offered as three boxes.
enum class TextBackground : uint8_t { Keep, Off, Outline, StringRange };

// A memo line to put into every drawing.
struct MemoLineOption {
    bool change = false;
    std::u16string text;  // as typed; cut to 32 display cells when applied
    bool operator==(const MemoLineOption&) const = default;
};

inline constexpr int kPenCount = 8;  // pen colours 1..8 have widths on the page

// The screen or printer widths of pen colours 1..8: texts[pen - 1].
struct PenWidthOptions {
    bool change = false;
    std::array<std::u16string, kPenCount> texts;
    bool operator==(const PenWidthOptions&) const = default;
};

// The three component texts of one colour, as typed.
struct ColourTexts {
    std::u16string red, green, blue;
    bool operator==(const ColourTexts&) const = default;
};

// Colour numbers 1..19: 1..10 the screen colours (pen colours 1..8, grey,
// background), 11..19 the printer colours (pen colours 1..8, grey).
inline constexpr int kColourNumberCount = 19;
inline constexpr int kScreenColourCount = 10;
inline constexpr int kFirstPrinterColour = 11;

struct DrawingOptions {
    MemoLineOption memoUpper;
    MemoLineOption memoLower;

    bool changePaperSize = false;
    int32_t paperSizeIndex = 0;  // index in the paper size list; -1 = none selected

    Choice lineWidthsIn100thMm = Choice::Keep;  // "線幅を1/100mm単位とする"
    Choice screenPointRadius = Choice::Keep;    // points drawn with their radius on screen
    Choice printerPointRadius = Choice::Keep;   // points printed with their radius

    PenWidthOptions screenPenWidths;
    PenWidthOptions printerPenWidths;

    Choice imagesAndSolidsFirst = Choice::Keep;
    int32_t imagesFirstVariant = 0;  // 0: solids not before images; any other: solids first
    Choice textsLast = Choice::Keep;  // texts, dimensions and blocks drawn last

    TextBackground textBackground = TextBackground::Keep;
    std::u16string textBackgroundMargin;  // as typed; used with StringRange

    bool changeScreenColours = false;
    bool changePrinterColours = false;
    std::array<ColourTexts, kColourNumberCount> colours;  // colour number n at [n - 1]

    bool utf16Strings = false;  // write every string as UTF-16 ("Unicode文字使用")

    ColourTexts& Colour(int n) { return colours.at(static_cast<size_t>(n - 1)); }
    const ColourTexts& Colour(int n) const { return colours.at(static_cast<size_t>(n - 1)); }

    bool operator==(const DrawingOptions&) const = default;
};

}  // namespace morvane
