// Planning and applying the changes of a run: each option's effect on a
// loaded drawing, as a table over the cases that matter; and the rules of the
// boxes, the destination and the colours.
#include <gtest/gtest.h>

#include <functional>

#include "app/DrawingChanges.h"
#include "app/OptionRules.h"
#include "jww/Drawing.h"

using namespace morvane;

namespace {

// A document as after a load: ten pen table entries with distinct values, the
// memo "A" CR LF "B" split into its two lines.
void LoadedLike(Drawing& doc) {
    // Each pen field gets its own offset plus the entry number, so any changed entry shows:
    // untouched, entry 5 keeps screen colour 1005, printer colour 2005, screen width 8 and printer
    // width 35.
    doc.pens.assign(kColorCount, {});
    for (int k = 0; k < kColorCount; ++k) {
        doc.pens[k].aPenColor = 1000 + k;
        doc.pens[k].aPrtPenColor = 2000 + k;
        doc.pens[k].anPenWidth = 3 + k;
        doc.pens[k].anPrtPenWidth = 30 + k;
    }
    doc.header.strMemo = u"A\r\nB";
    doc.memoLine1 = u"A";
    doc.memoLine2 = u"B";
    // The paper code 3 and text margin 0.5 are baselines that the "leaves" and "keeps" cases below
    // compare against.
    doc.header.nZumen = 3;
    doc.header.dMojiBG = 0.5;
}

// Joins the lines with CR LF only when the lower line is non-empty. Memo(d, u"A", u"") therefore
// stores "A" with no CR LF, which the case that adds a lower line depends on.
void Memo(Drawing& doc, std::u16string line1, std::u16string line2) {
    doc.memoLine1 = line1;
    doc.memoLine2 = line2;
    doc.header.strMemo = line2.empty() ? line1 : line1 + u"\r\n" + line2;
}

// The name labels failures through SCOPED_TRACE. arrange sets options and may also alter the
// freshly loaded document before planning. check reads the document after the plan has been
// applied.
struct Case {
    const char* name;
    std::function<void(DrawingOptions&, Drawing&)> arrange;
    std::function<void(const Drawing&)> check;
};

// Both boxes of a pair (or several text background boxes) checked can no
// longer be set: the cases that had them hold the choice the applier let win.
const Case kCases[] = {
    {"only the lower memo line replaced",
     [](DrawingOptions& o, Drawing&) { o.memoLower = {true, u"下段"}; },
     [](const Drawing& d) { EXPECT_EQ(d.header.strMemo, u"A\r\n下段"); }},
    {"lower line added to a memo without CR LF",
     [](DrawingOptions& o, Drawing& d) { Memo(d, u"A", u""), o.memoLower = {true, u"x"}; },
     [](const Drawing& d) { EXPECT_EQ(d.header.strMemo, u"A\r\nx"); }},
    {"empty upper line keeps the lower",
     [](DrawingOptions& o, Drawing&) { o.memoUpper.change = true; },
     [](const Drawing& d) { EXPECT_EQ(d.header.strMemo, u"\r\nB"); }},
    {"empty upper line on an empty memo gives exactly CR LF",
     [](DrawingOptions& o, Drawing& d) { Memo(d, u"", u""), o.memoUpper.change = true; },
     [](const Drawing& d) { EXPECT_EQ(d.header.strMemo, u"\r\n"); }},
    {"20 full-width characters keep 16",
     [](DrawingOptions& o, Drawing&) { o.memoUpper = {true, std::u16string(20, u'図')}; },
     [](const Drawing& d) {
         // Truncation also reaches memoLine1, not only the joined memo. The cases show a limit of
         // 16 full-width or 32 half-width characters.
         EXPECT_EQ(d.header.strMemo, std::u16string(16, u'図') + u"\r\nB");
         EXPECT_EQ(d.memoLine1, std::u16string(16, u'図'));
     }},
    {"40 half-width characters keep 32",
     [](DrawingOptions& o, Drawing&) { o.memoUpper = {true, std::u16string(40, u'a')}; },
     [](const Drawing& d) { EXPECT_EQ(d.header.strMemo, std::u16string(32, u'a') + u"\r\nB"); }},
    {"memo untouched unless a memo box is checked",
     [](DrawingOptions& o, Drawing&) { o.memoUpper.text = u"x", o.memoLower.text = u"y"; },
     [](const Drawing& d) { EXPECT_EQ(d.header.strMemo, u"A\r\nB"); }},
    {"paper size index 5 is code 8",
     [](DrawingOptions& o, Drawing&) { o.changePaperSize = true, o.paperSizeIndex = 5; },
     [](const Drawing& d) { EXPECT_EQ(d.header.nZumen, 8); }},
    {"paper size index 11 is code 14",
     [](DrawingOptions& o, Drawing&) { o.changePaperSize = true, o.paperSizeIndex = 11; },
     [](const Drawing& d) { EXPECT_EQ(d.header.nZumen, 14); }},
    {"paper size without selection is code 0",
     [](DrawingOptions& o, Drawing&) { o.changePaperSize = true, o.paperSizeIndex = -1; },
     [](const Drawing& d) { EXPECT_EQ(d.header.nZumen, 0); }},
    {"paper size box unchecked leaves the code",
     [](DrawingOptions& o, Drawing&) { o.paperSizeIndex = 5; },
     [](const Drawing& d) { EXPECT_EQ(d.header.nZumen, 3); }},
    {"line-width unit off",
     [](DrawingOptions& o, Drawing& d) { o.lineWidthsIn100thMm = Choice::Off, d.header.nMaxDrawWid = -101; },
     [](const Drawing& d) {
         // Off is started from -101 so the change is visible: Off stores 100 and clears
         // bSenHaba100, while the On case below stores -101 and sets it.
         EXPECT_EQ(d.header.nMaxDrawWid, 100);
         EXPECT_FALSE(d.header.bSenHaba100);
     }},
    {"line-width unit on",
     [](DrawingOptions& o, Drawing&) { o.lineWidthsIn100thMm = Choice::On; },
     [](const Drawing& d) {
         EXPECT_EQ(d.header.nMaxDrawWid, -101);
         EXPECT_TRUE(d.header.bSenHaba100);
     }},
    {"point radii off",
     [](DrawingOptions& o, Drawing& d) {
         o.screenPointRadius = o.printerPointRadius = Choice::Off;
         // Both radii start at 1 so that Off visibly writes 0.
         d.header.nDrawGamenTen = d.header.nDrawPrtTen = 1;
     },
     [](const Drawing& d) {
         EXPECT_EQ(d.header.nDrawGamenTen, 0);
         EXPECT_EQ(d.header.nDrawPrtTen, 0);
     }},
    {"point radii on",
     [](DrawingOptions& o, Drawing&) { o.screenPointRadius = o.printerPointRadius = Choice::On; },
     [](const Drawing& d) {
         EXPECT_EQ(d.header.nDrawGamenTen, 1);
         EXPECT_EQ(d.header.nDrawPrtTen, 1);
     }},
    {"screen widths: 0 and 17 skipped, 16 and 1 stored, abc skipped",
     [](DrawingOptions& o, Drawing&) {
         // Text k goes to pen entry k+1. "0" and "17" fall outside 1..16 and leave entries 1 and 2
         // at 4 and 5. "16" and "1" land in entries 3 and 4. "abc" leaves entry 5 at 8.
         o.screenPenWidths.change = true;
         o.screenPenWidths.texts = {u"0", u"17", u"16", u"1", u"abc"};
     },
     [](const Drawing& d) {
         EXPECT_EQ(d.pens[1].anPenWidth, 4);
         EXPECT_EQ(d.pens[2].anPenWidth, 5);
         EXPECT_EQ(d.pens[3].anPenWidth, 16);
         EXPECT_EQ(d.pens[4].anPenWidth, 1);
         EXPECT_EQ(d.pens[5].anPenWidth, 8);
         EXPECT_EQ(d.pens[0].anPenWidth, 3);  // the background entry is no pen
     }},
    {"printer widths: 500 stored, 501 skipped",
     [](DrawingOptions& o, Drawing&) {
         o.printerPenWidths.change = true;
         // Text 0 is entry 1 and text 7 is entry 8. 500 is accepted, but 501 is rejected, so entry
         // 8 keeps 30+8 = 38.
         o.printerPenWidths.texts[0] = u"500", o.printerPenWidths.texts[7] = u"501";
     },
     [](const Drawing& d) {
         EXPECT_EQ(d.pens[1].anPrtPenWidth, 500);
         EXPECT_EQ(d.pens[8].anPrtPenWidth, 38);
     }},
    {"widths ignored without their box",
     [](DrawingOptions& o, Drawing&) { o.screenPenWidths.texts[0] = u"9", o.printerPenWidths.texts[0] = u"9"; },
     [](const Drawing& d) {
         // Texts are read only when their box's change flag is set, so the baselines 4 and 31
         // remain.
         EXPECT_EQ(d.pens[1].anPenWidth, 4);
         EXPECT_EQ(d.pens[1].anPrtPenWidth, 31);
     }},
    {"images first on, solids not first: 12 becomes 11",
     [](DrawingOptions& o, Drawing& d) {
         // The units digit of nBitMapFirstDraw holds the choice: 0 off, 1 images first, 2 images
         // and solids first. Variant 0 gives 1, so 12 becomes 11. Variant 1 gives 2, so 10 becomes
         // 12. Off gives 0, and the tens digit is kept, as 21 → 20 shows.
         d.header.nBitMapFirstDraw = 12, o.imagesAndSolidsFirst = Choice::On, o.imagesFirstVariant = 0;
     },
     [](const Drawing& d) { EXPECT_EQ(d.header.nBitMapFirstDraw, 11); }},
    {"images first on, solids first: 10 becomes 12",
     [](DrawingOptions& o, Drawing& d) {
         d.header.nBitMapFirstDraw = 10, o.imagesAndSolidsFirst = Choice::On, o.imagesFirstVariant = 1;
     },
     [](const Drawing& d) { EXPECT_EQ(d.header.nBitMapFirstDraw, 12); }},
    {"images first off: 12 becomes 10",
     [](DrawingOptions& o, Drawing& d) { d.header.nBitMapFirstDraw = 12, o.imagesAndSolidsFirst = Choice::Off; },
     [](const Drawing& d) { EXPECT_EQ(d.header.nBitMapFirstDraw, 10); }},
    {"images first off keeps the tens digit",
     [](DrawingOptions& o, Drawing& d) { d.header.nBitMapFirstDraw = 21, o.imagesAndSolidsFirst = Choice::Off; },
     [](const Drawing& d) { EXPECT_EQ(d.header.nBitMapFirstDraw, 20); }},
    {"texts last on with outline background: 3 becomes 12",
     [](DrawingOptions& o, Drawing& d) {
         // In nMojiBG the tens digit is texts last (1 on, 0 off) and the units digit is the
         // background: Off 1, Outline 2, StringRange 3. So 3 becomes 12, 13 with texts last off
         // becomes 3, and 13 with background off becomes 11.
         d.header.nMojiBG = 3, o.textsLast = Choice::On, o.textBackground = TextBackground::Outline;
     },
     [](const Drawing& d) { EXPECT_EQ(d.header.nMojiBG, 12); }},
    {"texts last off keeps the units digit",
     [](DrawingOptions& o, Drawing& d) { d.header.nMojiBG = 13, o.textsLast = Choice::Off; },
     [](const Drawing& d) { EXPECT_EQ(d.header.nMojiBG, 3); }},
    {"text background off keeps the tens digit",
     [](DrawingOptions& o, Drawing& d) { d.header.nMojiBG = 13, o.textBackground = TextBackground::Off; },
     [](const Drawing& d) { EXPECT_EQ(d.header.nMojiBG, 11); }},
    {"text background outline leaves the margin",
     [](DrawingOptions& o, Drawing&) { o.textBackground = TextBackground::Outline, o.textBackgroundMargin = u"2"; },
     [](const Drawing& d) {
         // Only StringRange writes a margin; with Outline the text "2" is ignored and dMojiBG
         // stays 0.5.
         EXPECT_EQ(d.header.nMojiBG, 2);
         EXPECT_EQ(d.header.dMojiBG, 0.5);
     }},
    {"string range with margin 10.5 out of range",
     [](DrawingOptions& o, Drawing&) {
         o.textBackground = TextBackground::StringRange, o.textBackgroundMargin = u"10.5";
     },
     [](const Drawing& d) {
         // The StringRange mode is still stored, but the margin 10.5 is rejected, so 0.5 stays.
         EXPECT_EQ(d.header.nMojiBG % 10, 3);
         EXPECT_EQ(d.header.dMojiBG, 0.5);
     }},
    {"string range with margin -1",
     [](DrawingOptions& o, Drawing&) { o.textBackground = TextBackground::StringRange, o.textBackgroundMargin = u"-1"; },
     [](const Drawing& d) { EXPECT_EQ(d.header.dMojiBG, -1.0); }},
    {"string range with blank margin keeps it",
     [](DrawingOptions& o, Drawing&) {
         // The margin consists of ASCII and full-width spaces only; blank input is treated as no
         // margin. Letters, in the next case, parse as 0.
         o.textBackground = TextBackground::StringRange, o.textBackgroundMargin = u" 　 ";
     },
     [](const Drawing& d) { EXPECT_EQ(d.header.dMojiBG, 0.5); }},
    {"string range with letters as margin gives 0",
     [](DrawingOptions& o, Drawing&) { o.textBackground = TextBackground::StringRange, o.textBackgroundMargin = u"abc"; },
     [](const Drawing& d) { EXPECT_EQ(d.header.dMojiBG, 0.0); }},
    {"screen colour with an empty component is left",
     [](DrawingOptions& o, Drawing&) { o.changeScreenColours = true, o.Colour(5) = {u"255", u"", u"0"}; },
     [](const Drawing& d) { EXPECT_EQ(d.pens[5].aPenColor, 1005); }},
    {"screen colour 255,0,0 stored; 256 invalid; abc counts as 0",
     [](DrawingOptions& o, Drawing&) {
         o.changeScreenColours = true;
         // Colours pack as red + green*256 + blue*65536. 256 fails the component check, so entry 6
         // keeps 1006. "abc" passes and counts as 0, so entry 7 gets 1 + 0*256 + 2*65536.
         o.Colour(5) = {u"255", u"0", u"0"};
         o.Colour(6) = {u"256", u"0", u"0"};
         o.Colour(7) = {u"1", u"abc", u"2"};
     },
     [](const Drawing& d) {
         EXPECT_EQ(d.pens[5].aPenColor, 255);
         EXPECT_EQ(d.pens[6].aPenColor, 1006);
         EXPECT_EQ(d.pens[7].aPenColor, 1 + 2 * 65536);
     }},
    {"colour 10 is the background entry 0",
     [](DrawingOptions& o, Drawing&) { o.changeScreenColours = true, o.Colour(10) = {u"255", u"255", u"255"}; },
     [](const Drawing& d) {
         // 255 + 255*256 + 255*65536 = 16777215, written into the existing entry 0 without
         // appending one.
         EXPECT_EQ(d.pens[0].aPenColor, 16777215);
         EXPECT_EQ(d.pens.size(), 10u);
     }},
    {"printer colours 11..19 go to entries 1..9, never entry 0",
     [](DrawingOptions& o, Drawing&) {
         o.changePrinterColours = true;
         // The preset fills the printer texts, numbers 11..19. Entry 1 reads red 0, green 255,
         // blue 255, and entry 9 reads 128 grey. Entry 0 and the screen colours keep their
         // baselines.
         FillColourPreset(o, ColourPreset::PrinterWhite);
     },
     [](const Drawing& d) {
         EXPECT_EQ(d.pens[1].aPrtPenColor, 255 * 256 + 255 * 65536);
         EXPECT_EQ(d.pens[9].aPrtPenColor, 128 + 128 * 256 + 128 * 65536);
         EXPECT_EQ(d.pens[0].aPrtPenColor, 2000);
         EXPECT_EQ(d.pens[1].aPenColor, 1001);
     }},
    {"colour edits ignored without their box",
     [](DrawingOptions& o, Drawing&) { FillColourPreset(o, ColourPreset::ScreenBlack); },
     [](const Drawing& d) { EXPECT_EQ(d.pens[2].aPenColor, 1002); }},
};

// Each case starts from a fresh document and default options, so no case sees another's changes.
TEST(DrawingChanges, Cases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Drawing doc;
        LoadedLike(doc);
        DrawingOptions o;
        c.arrange(o, doc);
        // Options reach the document only through a plan: PlanChanges validates and parses them,
        // then ApplyChanges writes the result.
        ApplyChanges(PlanChanges(o), doc);
        c.check(doc);
    }
}

TEST(DrawingChanges, NothingCheckedChangesNothing) {
    Drawing doc;
    LoadedLike(doc);
    doc.header.nBitMapFirstDraw = 12;
    doc.header.nMojiBG = 13;
    DrawingOptions o;
    FillColourPreset(o, ColourPreset::ScreenWhite);
    // Filled texts with no change flag or checked box must not enter the plan; the comma operator
    // runs the four assignments in turn.
    o.memoUpper.text = u"x", o.screenPenWidths.texts[0] = u"5", o.textBackgroundMargin = u"3", o.paperSizeIndex = 7;
    const DrawingChanges plan = PlanChanges(o);
    // With nothing checked, the plan equals a default-constructed DrawingChanges, and applying it
    // leaves every baseline intact.
    EXPECT_EQ(plan, DrawingChanges{});
    ApplyChanges(plan, doc);
    EXPECT_EQ(doc.header.strMemo, u"A\r\nB");
    EXPECT_EQ(doc.header.nZumen, 3);
    EXPECT_EQ(doc.header.nBitMapFirstDraw, 12);
    EXPECT_EQ(doc.header.nMojiBG, 13);
    for (int k = 0; k < kColorCount; ++k) {
        EXPECT_EQ(doc.pens[k].aPenColor, 1000 + k);
        EXPECT_EQ(doc.pens[k].anPenWidth, 3 + k);
    }
}

// The plan holds only what passed its checks, parsed: applying it parses nothing.
TEST(DrawingChanges, PlanHoldsParsedValuesOnly) {
    DrawingOptions o;
    o.memoLower = {true, std::u16string(20, u'図')};
    o.printerPenWidths.change = true;
    // 501 exceeds the printer limit, 0 is below it, and "abc" does not parse, so those slots stay
    // empty. The seven texts not given here are also empty.
    o.printerPenWidths.texts = {u"500", u"501", u"0", u"abc", u"7"};
    o.textBackground = TextBackground::StringRange;
    // Leading space is tolerated: " 2" parses to 2.0.
    o.textBackgroundMargin = u" 2";
    o.changeScreenColours = true;
    o.Colour(1) = {u"1", u"2", u"3"};
    o.Colour(2) = {u"1", u"", u"3"};
    // Colour(11) fills slot 0 of the printer colours; it stays empty because changePrinterColours
    // is off.
    o.Colour(11) = {u"9", u"9", u"9"};  // printer colour without its box
    const DrawingChanges c = PlanChanges(o);
    EXPECT_EQ(c.memoLower, std::u16string(16, u'図'));
    EXPECT_FALSE(c.memoUpper);
    // The five listed values are followed by value-initialised nullopt elements for the rest of
    // kPenCount.
    const std::array<std::optional<int32_t>, kPenCount> widths = {500, std::nullopt, std::nullopt, std::nullopt, 7};
    EXPECT_EQ(c.printerPenWidths, widths);
    EXPECT_EQ(c.textBackgroundMargin, 2.0);
    // screenColours[0] holds colour 1: 1 + 2*256 + 3*65536. Colour 2 has an empty component, so
    // its slot is nullopt.
    EXPECT_EQ(c.screenColours[0], 1 + 2 * 256 + 3 * 65536);
    EXPECT_FALSE(c.screenColours[1]);
    EXPECT_FALSE(c.printerColours[0]);
}

TEST(DrawingChanges, PenStepsSkippedWithoutAPenTable) {
    Drawing doc;
    doc.pens.clear();
    DrawingOptions o;
    // Every pen step is planned with values that would pass, so applying must skip pen writes when
    // the table is empty rather than grow it.
    o.screenPenWidths.change = o.printerPenWidths.change = o.changeScreenColours = o.changePrinterColours = true;
    o.screenPenWidths.texts[0] = u"5", o.printerPenWidths.texts[0] = u"5";
    FillColourPreset(o, ColourPreset::ScreenWhite);
    FillColourPreset(o, ColourPreset::PrinterWhite);
    ApplyChanges(PlanChanges(o), doc);  // must not touch memory that is not there
    EXPECT_TRUE(doc.pens.empty());
}

// SetChoiceBox(field, value, checked): checking a box sets the field to its value, so the last box
// checked wins.
TEST(OptionRules, BoxChangedLastWins) {
    DrawingOptions o;
    SetChoiceBox(o.lineWidthsIn100thMm, Choice::Off, true);
    SetChoiceBox(o.lineWidthsIn100thMm, Choice::On, true);
    EXPECT_EQ(o.lineWidthsIn100thMm, Choice::On);
    SetChoiceBox(o.lineWidthsIn100thMm, Choice::Off, true);
    EXPECT_EQ(o.lineWidthsIn100thMm, Choice::Off);

    SetChoiceBox(o.textBackground, TextBackground::Off, true);
    SetChoiceBox(o.textBackground, TextBackground::StringRange, true);
    EXPECT_EQ(o.textBackground, TextBackground::StringRange);

    // Unchecking a box that is not the choice's does nothing; unchecking the
    // choice's own box keeps the drawing's value.
    SetChoiceBox(o.imagesAndSolidsFirst, Choice::On, true);
    SetChoiceBox(o.imagesAndSolidsFirst, Choice::Off, false);
    EXPECT_EQ(o.imagesAndSolidsFirst, Choice::On);
    SetChoiceBox(o.imagesAndSolidsFirst, Choice::On, false);
    // Unchecking the box of the current value returns the field to Keep.
    EXPECT_EQ(o.imagesAndSolidsFirst, Choice::Keep);
}

TEST(OptionRules, DestinationButtons) {
    AppSettings a;
    // With no button touched, a run goes to the desktop.
    EXPECT_EQ(RunDestination(a), Destination::Desktop);
    SetDestinationButton(a.destination, Destination::ChosenFolder, true);
    EXPECT_EQ(a.destination, Destination::ChosenFolder);
    EXPECT_TRUE(FolderEditEnabled(a.destination));
    EXPECT_EQ(RunDestination(a), Destination::ChosenFolder);
    SetDestinationButton(a.destination, Destination::Desktop, false);  // not the checked one
    EXPECT_EQ(a.destination, Destination::ChosenFolder);
    SetDestinationButton(a.destination, Destination::ChosenFolder, false);  // none checked behaves as "毎回指定"
    // The destination converts to false when no button is checked. RunDestination then asks on
    // each run, and the folder edit is disabled.
    EXPECT_FALSE(a.destination);
    EXPECT_EQ(RunDestination(a), Destination::AskEachRun);
    EXPECT_FALSE(FolderEditEnabled(a.destination));
}

TEST(OptionRules, ColourPresetsAndComponentValidity) {
    DrawingOptions o;
    FillColourPreset(o, ColourPreset::ScreenBlack);
    DrawingOptions black = o;
    FillColourPreset(o, ColourPreset::ScreenGreen);
    // "背景緑" after "背景黒": only the background differs.
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(o.Colour(n), black.Colour(n)) << n;
    // The green preset's background is red 0, green 32, blue 0, which packs to 32*256.
    EXPECT_EQ(ParseColour(o.Colour(10)), 32 * 256);
    EXPECT_FALSE(ParseColour(o.Colour(11)));  // printer texts still empty

    // Empty, above 255 and negative components are invalid. Non-numeric text is valid and counts
    // as 0 when parsed, as the colour case above shows.
    EXPECT_FALSE(ColourComponentValid(u""));
    EXPECT_FALSE(ColourComponentValid(u"300"));
    EXPECT_FALSE(ColourComponentValid(u"-1"));
    EXPECT_TRUE(ColourComponentValid(u"abc"));
    EXPECT_TRUE(ColourComponentValid(u"255"));
}

TEST(DrawingOptions, ColourNumbersOutsideTheRangeThrow) {
    DrawingOptions o;
    // Colour(n) maps numbers 1..19 onto colours[n-1], so colour 1 is the front element and colour
    // 19 the back.
    o.Colour(1).red = u"r1";
    o.Colour(19).blue = u"b19";
    EXPECT_EQ(o.colours.front().red, u"r1");
    EXPECT_EQ(o.colours.back().blue, u"b19");
    // Numbers outside 1..19 throw std::out_of_range instead of reaching the array.
    EXPECT_THROW(o.Colour(20), std::out_of_range);
    EXPECT_THROW(o.Colour(0), std::out_of_range);
}

}  // namespace
