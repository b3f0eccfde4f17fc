// What a batch run changes in each drawing: planned once from the options of
// the settings page, with every text parsed and checked, and then applied to
// each loaded drawing's header and pen table without parsing anything.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/DrawingOptions.h"
#include "jww/Drawing.h"

namespace morvane {

// A field left empty is left as loaded.
struct DrawingChanges {
    std::optional<std::u16string> memoUpper, memoLower;  // already cut to 32 display cells
    std::optional<int32_t> paperSize;                     // nZumen
    std::optional<bool> lineWidthsIn100thMm;
    std::optional<bool> screenPointRadius, printerPointRadius;
    // Pen colours 1..8 at [pen - 1]: only the widths in range (screen 1..16,
    // printer 1..500).
    std::array<std::optional<int32_t>, kPenCount> screenPenWidths, printerPenWidths;
    std::optional<bool> imagesAndSolidsFirst;
    bool solidsBeforeImages = false;  // with imagesAndSolidsFirst on
    std::optional<bool> textsLast;
    TextBackground textBackground = TextBackground::Keep;
    std::optional<double> textBackgroundMargin;  // with StringRange, in -1..10
    // Colours whose three components are valid: screen colours 1..10 at
    // [n - 1] (10 is the background), printer colours 11..19 at [n - 11].
    std::array<std::optional<int32_t>, kScreenColourCount> screenColours;
    std::array<std::optional<int32_t>, kColourNumberCount - kScreenColourCount> printerColours;
    bool utf16Strings = false;

    bool operator==(const DrawingChanges&) const = default;
};

// Parses and checks the options once: a pen width that is no number or out
// of range, a colour with an invalid component and a margin that is out of
// range (or blank) plan no change. A margin that is no number is 0, which is
// in range.
DrawingChanges PlanChanges(const DrawingOptions& options);

// Writes the planned changes into `doc` in a fixed order (memo, paper size,
// line-width unit, point radii, pen widths, drawing order, text background,
// colours). Precondition: `doc` holds a loaded drawing (ten pen table
// entries); with fewer entries the pen table is left alone.
void ApplyChanges(const DrawingChanges& changes, Drawing& doc);

// Paper size list: the item captions and the nZumen code of an index.
inline constexpr int kPaperSizeCount = 12;
extern const char16_t* const kPaperSizeItems[kPaperSizeCount];
// nZumen for a list index; 0 for an index outside 0..11 (no selection).
int32_t PaperSizeCode(int32_t index);
// The caption of an nZumen code, or an empty string for a code no item gives.
std::u16string PaperSizeCaption(int32_t nZumen);

}  // namespace morvane
