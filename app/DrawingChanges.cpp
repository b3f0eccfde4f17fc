/*
 * Turns the options of the settings page into a DrawingChanges plan and writes such a plan into a
 * loaded drawing. PlanChanges does all parsing and range checks once and leaves a field empty when
 * nothing is to change. ApplyChanges then only copies planned values into the header and pen
 * table, so one plan serves every drawing of a run.
 */
#include "app/DrawingChanges.h"

#include "app/OptionRules.h"
#include "support/Numbers.h"
#include "support/Text.h"

namespace morvane {

const char16_t* const kPaperSizeItems[kPaperSizeCount] = {
    u"Ａ-０", u"Ａ-１", u"Ａ-２", u"Ａ-３", u"Ａ-４", u"２ Ａ",
    u"３ Ａ", u"４ Ａ", u"５ Ａ", u"１０ｍ", u"５０ｍ", u"１００ｍ"};

// nZumen by list index; the codes 5..7 belong to no item.
constexpr int32_t kPaperSizeCodes[kPaperSizeCount] = {0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 13, 14};

// An index outside 0..11, such as -1 for no selection, gives 0, the same code as the first item.
int32_t PaperSizeCode(int32_t index) {
    return (index >= 0 && index < kPaperSizeCount) ? kPaperSizeCodes[index] : 0;
}

// Linear search over the codes: 8 gives the caption at index 5, while 5, 6, 7 or any unlisted code
// give an empty string.
std::u16string PaperSizeCaption(int32_t nZumen) {
    for (int i = 0; i < kPaperSizeCount; ++i)
        if (kPaperSizeCodes[i] == nZumen) return kPaperSizeItems[i];
    return {};
}

namespace {

// Memo lines are cut to 32 display cells (a full-width character takes two).
constexpr int kMemoLineCells = 32;
constexpr int32_t kMaxScreenPenWidth = 16;
constexpr int32_t kMaxPrinterPenWidth = 500;

std::optional<std::u16string> PlanMemoLine(const MemoLineOption& line) {
    if (!line.change) return std::nullopt;
    return CutByWidth(line.text, 0, kMemoLineCells).part;
}

// Keep plans nothing; Off and On plan false and true.
std::optional<bool> PlanFlag(Choice choice) {
    if (choice == Choice::Keep) return std::nullopt;
    return choice == Choice::On;
}

// Only entries whose text parses to 1..maxWidth are set; the rest stay empty, so the loaded width
// is kept. With maxWidth 16, "16" plans 16 while "17", "0" or "abc" (read as 0) plan nothing.
void PlanPenWidths(const PenWidthOptions& widths, int32_t maxWidth,
                   std::array<std::optional<int32_t>, kPenCount>& planned) {
    if (!widths.change) return;
    for (int i = 0; i < kPenCount; ++i) {
        const int32_t v = StrToIntOrZero(widths.texts[i]);
        if (v >= 1 && v <= maxWidth) planned[i] = v;
    }
}

// The margin is parsed as typed, blanks included: " 2" is 2, "2 " is 0.
std::optional<double> PlanMargin(const std::u16string& margin) {
    if (RemoveBlanks(margin).empty()) return std::nullopt;
    const double v = StrToFloatOrZero(margin);
    if (v >= -1 && v <= 10) return v;
    return std::nullopt;
}

// An unchanged line keeps the loaded text, but strMemo is rebuilt from both lines, joined by CR
// LF, whenever either changes.
void ApplyMemo(const DrawingChanges& c, Drawing& doc) {
    if (c.memoUpper) doc.memoLine1 = *c.memoUpper;
    if (c.memoLower) doc.memoLine2 = *c.memoLower;
    if (c.memoUpper || c.memoLower) doc.header.strMemo = doc.memoLine1 + u"\r\n" + doc.memoLine2;
}

void ApplyPointRadius(const std::optional<bool>& on, int32_t& field) {
    if (on) field = *on ? 1 : 0;
}

// nBitMapFirstDraw: the units digit is the setting, the tens digit is kept.
void ApplyImagesFirst(const DrawingChanges& c, DrawingHeader& h) {
    if (!c.imagesAndSolidsFirst) return;
    // Example: 23 with images first on and solids before images gives 22; with images first off it
    // gives 20.
    const int32_t tens = h.nBitMapFirstDraw / 10;
    h.nBitMapFirstDraw = tens * 10 + (!*c.imagesAndSolidsFirst ? 0 : c.solidsBeforeImages ? 2 : 1);
}

// nMojiBG: the tens digit is "texts drawn last", the units digit the text
// background mode (1 off, 2 outline, 3 string range).
void ApplyTextsLast(const DrawingChanges& c, DrawingHeader& h) {
    if (!c.textsLast) return;
    // % 10 keeps only the units digit: 3 with texts last on gives 13, and 13 with it off gives 3.
    h.nMojiBG = h.nMojiBG % 10 + (*c.textsLast ? 10 : 0);
}

void ApplyTextBackground(const DrawingChanges& c, DrawingHeader& h) {
    // Keeps the tens digit set by ApplyTextsLast: 13 with Outline gives 12.
    const int32_t tens = h.nMojiBG / 10;
    switch (c.textBackground) {
        case TextBackground::Keep: return;
        case TextBackground::Off: h.nMojiBG = tens * 10 + 1; return;
        case TextBackground::Outline: h.nMojiBG = tens * 10 + 2; return;
        case TextBackground::StringRange:
            h.nMojiBG = tens * 10 + 3;
            // The margin is written only when it was planned; a blank or out-of-range margin
            // leaves dMojiBG as loaded.
            if (c.textBackgroundMargin) h.dMojiBG = *c.textBackgroundMargin;
            return;
    }
}

void ApplyPenTable(const DrawingChanges& c, Drawing& doc) {
    for (int pen = 1; pen <= kPenCount; ++pen) {
        if (c.screenPenWidths[pen - 1]) doc.pens[pen].anPenWidth = *c.screenPenWidths[pen - 1];
        if (c.printerPenWidths[pen - 1]) doc.pens[pen].anPrtPenWidth = *c.printerPenWidths[pen - 1];
    }
    // Screen colours 1..9 are pens 1..8 and grey (entries 1..9); colour 10 is
    // the background, entry 0.
    for (int n = 1; n <= kScreenColourCount; ++n)
        if (c.screenColours[n - 1]) doc.pens[n == kScreenColourCount ? 0 : n].aPenColor = *c.screenColours[n - 1];
    // Printer colours 11..19 are entries 1..9; the printer colour of entry 0
    // (background) is never changed.
    for (size_t i = 0; i < c.printerColours.size(); ++i)
        if (c.printerColours[i]) doc.pens[i + 1].aPrtPenColor = *c.printerColours[i];
}

}  // namespace

DrawingChanges PlanChanges(const DrawingOptions& o) {
    DrawingChanges c;
    c.memoUpper = PlanMemoLine(o.memoUpper);
    c.memoLower = PlanMemoLine(o.memoLower);
    // Planned only when its box is set; with no list selection (-1) this plans code 0.
    if (o.changePaperSize) c.paperSize = PaperSizeCode(o.paperSizeIndex);
    c.lineWidthsIn100thMm = PlanFlag(o.lineWidthsIn100thMm);
    c.screenPointRadius = PlanFlag(o.screenPointRadius);
    c.printerPointRadius = PlanFlag(o.printerPointRadius);
    PlanPenWidths(o.screenPenWidths, kMaxScreenPenWidth, c.screenPenWidths);
    PlanPenWidths(o.printerPenWidths, kMaxPrinterPenWidth, c.printerPenWidths);
    c.imagesAndSolidsFirst = PlanFlag(o.imagesAndSolidsFirst);
    // Copied whatever the choice; ApplyImagesFirst reads it only when images first is planned on.
    c.solidsBeforeImages = o.imagesFirstVariant != 0;
    c.textsLast = PlanFlag(o.textsLast);
    c.textBackground = o.textBackground;
    if (o.textBackground == TextBackground::StringRange) c.textBackgroundMargin = PlanMargin(o.textBackgroundMargin);
    // Colours are parsed only when their box is set; an invalid component leaves that colour
    // empty.
    if (o.changeScreenColours)
        for (int n = 1; n <= kScreenColourCount; ++n) c.screenColours[n - 1] = ParseColour(o.Colour(n));
    if (o.changePrinterColours)
        for (int n = kFirstPrinterColour; n <= kColourNumberCount; ++n)
            c.printerColours[n - kFirstPrinterColour] = ParseColour(o.Colour(n));
    c.utf16Strings = o.utf16Strings;
    return c;
}

void ApplyChanges(const DrawingChanges& c, Drawing& doc) {
    DrawingHeader& h = doc.header;
    ApplyMemo(c, doc);
    if (c.paperSize) h.nZumen = *c.paperSize;
    if (c.lineWidthsIn100thMm) {
        // On writes -101 and true, off writes 100 and false, always as a pair.
        h.nMaxDrawWid = *c.lineWidthsIn100thMm ? -101 : 100;
        h.bSenHaba100 = *c.lineWidthsIn100thMm;
    }
    ApplyPointRadius(c.screenPointRadius, h.nDrawGamenTen);
    ApplyPointRadius(c.printerPointRadius, h.nDrawPrtTen);
    ApplyImagesFirst(c, h);
    ApplyTextsLast(c, h);
    ApplyTextBackground(c, h);
    // With fewer than kColorCount pen entries the header changes still apply, but widths and
    // colours are skipped.
    if (doc.pens.size() >= kColorCount) ApplyPenTable(c, doc);
}

}  // namespace morvane
