// The settings applier: each option's effect on a loaded drawing and the
// clearing of losing boxes, as a table over the cases that matter.
#include <gtest/gtest.h>

#include <functional>

#include "app/OptionControls.h"
#include "app/SettingsApplier.h"
#include "jww/Drawing.h"

using namespace morvane;

namespace {

// A document as after a load: ten pen table entries with distinct values, the
// memo "A" CR LF "B" split into its two lines.
void LoadedLike(Drawing& doc) {
    // Every field gets a value distinct per entry: colour 1000 + k, printer colour 2000 + k, width
    // 3 + k and printer width 30 + k. A check can then tell whether an entry was written; pen 5,
    // for example, starts with width 8.
    doc.pens.assign(kColorCount, {});
    for (int k = 0; k < kColorCount; ++k) {
        doc.pens[k].aPenColor = 1000 + k;
        doc.pens[k].aPrtPenColor = 2000 + k;
        doc.pens[k].anPenWidth = 3 + k;
        doc.pens[k].anPrtPenWidth = 30 + k;
    }
    // The memo and its two lines agree, since the cases check both strMemo and memoLine1.
    doc.header.strMemo = u"A\r\nB";
    doc.memoLine1 = u"A";
    doc.memoLine2 = u"B";
    // nZumen 3 and dMojiBG 0.5 are the values the cases expect to survive when a box is unchecked
    // or an input is rejected.
    doc.header.nZumen = 3;
    doc.header.dMojiBG = 0.5;
}

void Memo(Drawing& doc, std::u16string line1, std::u16string line2) {
    doc.memoLine1 = line1;
    doc.memoLine2 = line2;
    // The lines are joined by CR LF only when the lower one is not empty, so Memo(d, u"A", u"")
    // gives just A.
    doc.header.strMemo = line2.empty() ? line1 : line1 + u"\r\n" + line2;
}

// check also receives the settings, because the applier is expected to clear the box that loses a
// conflict.
struct Case {
    const char* name;
    std::function<void(BatchSettings&, Drawing&)> arrange;
    std::function<void(const BatchSettings&, const Drawing&)> check;
};

// Cases are independent of one another and of their order; each arranges its own changes on top of
// the loaded state.
const Case kCases[] = {
    {"only the lower memo line replaced",
     [](BatchSettings& s, Drawing&) { s.CB02 = true, s.ED02 = u"下段"; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.strMemo, u"A\r\n下段"); }},
    {"lower line added to a memo without CR LF",
     [](BatchSettings& s, Drawing& d) { Memo(d, u"A", u""), s.CB02 = true, s.ED02 = u"x"; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.strMemo, u"A\r\nx"); }},
    {"empty upper line keeps the lower",
     [](BatchSettings& s, Drawing&) { s.CB01 = true; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.strMemo, u"\r\nB"); }},
    {"empty upper line on an empty memo gives exactly CR LF",
     [](BatchSettings& s, Drawing& d) { Memo(d, u"", u""), s.CB01 = true; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.strMemo, u"\r\n"); }},
    {"20 full-width characters keep 16",
     [](BatchSettings& s, Drawing&) { s.CB01 = true, s.ED01 = std::u16string(20, u'図'); },
     [](const BatchSettings&, const Drawing& d) {
         // Together with the next case: 16 full-width or 32 half-width characters are kept, and
         // memoLine1 is cut the same way.
         EXPECT_EQ(d.header.strMemo, std::u16string(16, u'図') + u"\r\nB");
         EXPECT_EQ(d.memoLine1, std::u16string(16, u'図'));
     }},
    {"40 half-width characters keep 32",
     [](BatchSettings& s, Drawing&) { s.CB01 = true, s.ED01 = std::u16string(40, u'a'); },
     [](const BatchSettings&, const Drawing& d) {
         EXPECT_EQ(d.header.strMemo, std::u16string(32, u'a') + u"\r\nB");
     }},
    {"memo untouched unless a memo box is checked",
     [](BatchSettings& s, Drawing&) { s.ED01 = u"x", s.ED02 = u"y"; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.strMemo, u"A\r\nB"); }},
    {"paper size index 5 is code 8",
     [](BatchSettings& s, Drawing&) { s.CB03 = true, s.CX01 = 5; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.nZumen, 8); }},
    {"paper size index 11 is code 14",
     [](BatchSettings& s, Drawing&) { s.CB03 = true, s.CX01 = 11; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.nZumen, 14); }},
    {"paper size without selection is code 0",
     [](BatchSettings& s, Drawing&) { s.CB03 = true, s.CX01 = -1; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.nZumen, 0); }},
    {"paper size box unchecked leaves the code",
     [](BatchSettings& s, Drawing&) { s.CX01 = 5; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.nZumen, 3); }},
    {"line-width unit: both boxes, off wins and on is cleared",
     [](BatchSettings& s, Drawing& d) { s.CB04 = s.CB05 = true, d.header.nMaxDrawWid = -101; },
     [](const BatchSettings& s, const Drawing& d) {
         // With both unit boxes checked, the off box stays and the on box is cleared; the width
         // -101 is expected back as 100, with bSenHaba100 false.
         EXPECT_EQ(d.header.nMaxDrawWid, 100);
         EXPECT_FALSE(d.header.bSenHaba100);
         EXPECT_TRUE(s.CB04);
         EXPECT_FALSE(s.CB05);
     }},
    {"line-width unit on",
     [](BatchSettings& s, Drawing&) { s.CB05 = true; },
     [](const BatchSettings&, const Drawing& d) {
         EXPECT_EQ(d.header.nMaxDrawWid, -101);
         EXPECT_TRUE(d.header.bSenHaba100);
     }},
    {"point radii: both pairs doubly checked, off wins",
     [](BatchSettings& s, Drawing& d) {
         s.CB06 = s.CB07 = s.CB08 = s.CB09 = true;
         d.header.nDrawGamenTen = d.header.nDrawPrtTen = 1;
     },
     [](const BatchSettings& s, const Drawing& d) {
         // Off wins for both pairs: both values become 0, and the on boxes CB07 and CB09 are
         // cleared.
         EXPECT_EQ(d.header.nDrawGamenTen, 0);
         EXPECT_EQ(d.header.nDrawPrtTen, 0);
         EXPECT_FALSE(s.CB07);
         EXPECT_FALSE(s.CB09);
     }},
    {"point radii on",
     [](BatchSettings& s, Drawing&) { s.CB07 = s.CB09 = true; },
     [](const BatchSettings&, const Drawing& d) {
         EXPECT_EQ(d.header.nDrawGamenTen, 1);
         EXPECT_EQ(d.header.nDrawPrtTen, 1);
     }},
    {"screen widths: 0 and 17 skipped, 16 and 1 stored, abc skipped",
     [](BatchSettings& s, Drawing&) {
         // ED11 to ED15 map to pens 1 to 5. Only 16 and 1 are numeric and in range, so pens 1, 2
         // and 5 keep their loaded widths of 4, 5 and 8.
         s.CB10 = true, s.ED11 = u"0", s.ED12 = u"17", s.ED13 = u"16", s.ED14 = u"1", s.ED15 = u"abc";
     },
     [](const BatchSettings&, const Drawing& d) {
         EXPECT_EQ(d.pens[1].anPenWidth, 4);
         EXPECT_EQ(d.pens[2].anPenWidth, 5);
         EXPECT_EQ(d.pens[3].anPenWidth, 16);
         EXPECT_EQ(d.pens[4].anPenWidth, 1);
         EXPECT_EQ(d.pens[5].anPenWidth, 8);
         EXPECT_EQ(d.pens[0].anPenWidth, 3);  // the background entry is no pen
     }},
    {"printer widths: 500 stored, 501 skipped",
     [](BatchSettings& s, Drawing&) { s.CB11 = true, s.ED21 = u"500", s.ED28 = u"501"; },
     [](const BatchSettings&, const Drawing& d) {
         // ED21 is pen 1 and ED28 is pen 8; 501 is over the limit, so pen 8 keeps 30 + 8.
         EXPECT_EQ(d.pens[1].anPrtPenWidth, 500);
         EXPECT_EQ(d.pens[8].anPrtPenWidth, 38);
     }},
    {"widths ignored without their box",
     [](BatchSettings& s, Drawing&) { s.ED11 = u"9", s.ED21 = u"9"; },
     [](const BatchSettings&, const Drawing& d) {
         // These are the loaded values of pen 1, 3 + 1 and 30 + 1.
         EXPECT_EQ(d.pens[1].anPenWidth, 4);
         EXPECT_EQ(d.pens[1].anPrtPenWidth, 31);
     }},
    {"images first on, solids not first: 12 becomes 11",
     [](BatchSettings& s, Drawing& d) { d.header.nBitMapFirstDraw = 12, s.CB13 = true, s.CX02 = 0; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.nBitMapFirstDraw, 11); }},
    {"images first on, solids first: 10 becomes 12",
     [](BatchSettings& s, Drawing& d) { d.header.nBitMapFirstDraw = 10, s.CB13 = true, s.CX02 = 1; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.nBitMapFirstDraw, 12); }},
    {"images first off: 12 becomes 10",
     [](BatchSettings& s, Drawing& d) { d.header.nBitMapFirstDraw = 12, s.CB12 = true; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.nBitMapFirstDraw, 10); }},
    {"images first: both boxes, off wins",
     [](BatchSettings& s, Drawing& d) { d.header.nBitMapFirstDraw = 21, s.CB12 = s.CB13 = true; },
     [](const BatchSettings& s, const Drawing& d) {
         // The tens digit stays and the units digit carries the choice: off gives 0, on gives 1,
         // and on with solids first gives 2. So 21 becomes 20.
         EXPECT_EQ(d.header.nBitMapFirstDraw, 20);
         EXPECT_FALSE(s.CB13);
     }},
    {"texts last on with outline background: 3 becomes 12",
     [](BatchSettings& s, Drawing& d) { d.header.nMojiBG = 3, s.CB15 = s.CB17 = true; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.nMojiBG, 12); }},
    {"texts last off keeps the units digit",
     [](BatchSettings& s, Drawing& d) { d.header.nMojiBG = 13, s.CB14 = s.CB15 = true; },
     [](const BatchSettings& s, const Drawing& d) {
         // nMojiBG splits the same way, with the tens digit for texts last and the units digit for
         // the background. Texts last off wins here, so 13 becomes 3 and CB15 is cleared.
         EXPECT_EQ(d.header.nMojiBG, 3);
         EXPECT_FALSE(s.CB15);
     }},
    {"text background: all three boxes, off wins over both",
     [](BatchSettings& s, Drawing& d) { d.header.nMojiBG = 13, s.CB16 = s.CB17 = s.CB18 = true; },
     [](const BatchSettings& s, const Drawing& d) {
         // Off wins over both others: 13 keeps its tens digit and takes units 1, and CB17 and CB18
         // are cleared.
         EXPECT_EQ(d.header.nMojiBG, 11);
         EXPECT_TRUE(s.CB16);
         EXPECT_FALSE(s.CB17);
         EXPECT_FALSE(s.CB18);
     }},
    {"text background: outline wins over string range",
     [](BatchSettings& s, Drawing&) { s.CB17 = s.CB18 = true, s.ED30 = u"2"; },
     [](const BatchSettings& s, const Drawing& d) {
         // The outline background wins and the margin in ED30 is not used, so dMojiBG keeps its
         // loaded 0.5.
         EXPECT_EQ(d.header.nMojiBG, 2);
         EXPECT_FALSE(s.CB18);
         EXPECT_EQ(d.header.dMojiBG, 0.5);
     }},
    {"string range with margin 10.5 out of range",
     [](BatchSettings& s, Drawing&) { s.CB18 = true, s.ED30 = u"10.5"; },
     [](const BatchSettings&, const Drawing& d) {
         // The string-range choice still takes effect as units 3, but 10.5 is rejected as a
         // margin.
         EXPECT_EQ(d.header.nMojiBG % 10, 3);
         EXPECT_EQ(d.header.dMojiBG, 0.5);
     }},
    {"string range with margin -1",
     [](BatchSettings& s, Drawing&) { s.CB18 = true, s.ED30 = u"-1"; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.dMojiBG, -1.0); }},
    {"string range with blank margin keeps it",
     [](BatchSettings& s, Drawing&) { s.CB18 = true, s.ED30 = u" 　 "; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.dMojiBG, 0.5); }},
    {"string range with letters as margin gives 0",
     [](BatchSettings& s, Drawing&) { s.CB18 = true, s.ED30 = u"abc"; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.header.dMojiBG, 0.0); }},
    {"screen colour with an empty component is left",
     [](BatchSettings& s, Drawing&) { s.CB19 = true, s.EDR05 = u"255", s.EDB05 = u"0"; },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.pens[5].aPenColor, 1005); }},
    {"screen colour 255,0,0 stored; 256 invalid; abc counts as 0",
     [](BatchSettings& s, Drawing&) {
         s.CB19 = true;
         s.EDR05 = u"255", s.EDG05 = u"0", s.EDB05 = u"0";
         s.EDR06 = u"256", s.EDG06 = u"0", s.EDB06 = u"0";
         s.EDR07 = u"1", s.EDG07 = u"abc", s.EDB07 = u"2";
     },
     [](const BatchSettings&, const Drawing& d) {
         // A colour is R + 256 * G + 65536 * B. So 255,0,0 gives 255, and 256 leaves the loaded
         // 1006. abc counts as 0, so 1,abc,2 gives 131073.
         EXPECT_EQ(d.pens[5].aPenColor, 255);
         EXPECT_EQ(d.pens[6].aPenColor, 1006);
         EXPECT_EQ(d.pens[7].aPenColor, 1 + 2 * 65536);
     }},
    {"colour 10 is the background entry 0",
     [](BatchSettings& s, Drawing&) { s.CB19 = true, s.EDR10 = s.EDG10 = s.EDB10 = u"255"; },
     [](const BatchSettings&, const Drawing& d) {
         // White, 255 in each component, is 16777215 in pen 0, and no entry is added for index 10.
         EXPECT_EQ(d.pens[0].aPenColor, 16777215);
         EXPECT_EQ(d.pens.size(), 10u);
     }},
    {"printer colours 11..19 go to entries 1..9, never entry 0",
     [](BatchSettings& s, Drawing&) {
         s.CB20 = true;
         FillColourPreset(s, ColourPreset::PrinterWhite);
     },
     [](const BatchSettings&, const Drawing& d) {
         // The values come from the printer preset; pen 0 and the screen colours keep their loaded
         // 2000 and 1001.
         EXPECT_EQ(d.pens[1].aPrtPenColor, 255 * 256 + 255 * 65536);
         EXPECT_EQ(d.pens[9].aPrtPenColor, 128 + 128 * 256 + 128 * 65536);
         EXPECT_EQ(d.pens[0].aPrtPenColor, 2000);
         EXPECT_EQ(d.pens[1].aPenColor, 1001);
     }},
    {"colour edits ignored without their box",
     [](BatchSettings& s, Drawing&) { FillColourPreset(s, ColourPreset::ScreenBlack); },
     [](const BatchSettings&, const Drawing& d) { EXPECT_EQ(d.pens[2].aPenColor, 1002); }},
};

// SCOPED_TRACE labels every failure in the check with the case name. Each case gets a fresh
// document and default settings, so no case sees another's changes.
TEST(SettingsApplier, Cases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Drawing doc;
        LoadedLike(doc);
        BatchSettings s;
        c.arrange(s, doc);
        ApplySettings(s, doc);
        c.check(s, doc);
    }
}

// Every kind of input is filled but no box is checked. The settings are compared whole, so no box
// is cleared either.
TEST(SettingsApplier, NothingCheckedChangesNothing) {
    Drawing doc;
    LoadedLike(doc);
    doc.header.nBitMapFirstDraw = 12;
    doc.header.nMojiBG = 13;
    BatchSettings s;
    FillColourPreset(s, ColourPreset::ScreenWhite);
    s.ED01 = u"x", s.ED11 = u"5", s.ED30 = u"3", s.CX01 = 7;
    const BatchSettings before = s;
    ApplySettings(s, doc);
    EXPECT_EQ(s, before);
    EXPECT_EQ(doc.header.strMemo, u"A\r\nB");
    EXPECT_EQ(doc.header.nZumen, 3);
    EXPECT_EQ(doc.header.nBitMapFirstDraw, 12);
    EXPECT_EQ(doc.header.nMojiBG, 13);
    for (int k = 0; k < kColorCount; ++k) {
        EXPECT_EQ(doc.pens[k].aPenColor, 1000 + k);
        EXPECT_EQ(doc.pens[k].anPenWidth, 3 + k);
    }
}

TEST(SettingsApplier, PenStepsSkippedWithoutAPenTable) {
    Drawing doc;
    doc.pens.clear();
    BatchSettings s;
    // All four pen steps are on and have input, but the pen table is empty.
    s.CB10 = s.CB11 = s.CB19 = s.CB20 = true;
    s.ED11 = u"5", s.ED21 = u"5";
    FillColourPreset(s, ColourPreset::ScreenWhite);
    FillColourPreset(s, ColourPreset::PrinterWhite);
    ApplySettings(s, doc);  // must not touch memory that is not there
    EXPECT_TRUE(doc.pens.empty());
}

TEST(OptionControls, BoxChangedLastWins) {
    BatchSettings s;
    s.CB04 = true;
    // Each click follows setting its box, as a user's check would. Checking CB05 then clears CB04,
    // and checking CB04 again clears CB05.
    OptionBoxClicked(s, &BatchSettings::CB04);
    s.CB05 = true;
    OptionBoxClicked(s, &BatchSettings::CB05);
    EXPECT_FALSE(s.CB04);
    EXPECT_TRUE(s.CB05);
    s.CB04 = true;
    OptionBoxClicked(s, &BatchSettings::CB04);
    EXPECT_TRUE(s.CB04);
    EXPECT_FALSE(s.CB05);

    // CB16, CB17 and CB18 form one group: checking CB18 after CB16 leaves only CB18 checked.
    s.CB16 = true;
    OptionBoxClicked(s, &BatchSettings::CB16);
    s.CB18 = true;
    OptionBoxClicked(s, &BatchSettings::CB18);
    EXPECT_FALSE(s.CB16);
    EXPECT_FALSE(s.CB17);
    EXPECT_TRUE(s.CB18);

    // Unchecking does nothing to the partner; boxes outside the pairs are free.
    s.CB12 = s.CB13 = true;
    s.CB12 = false;
    OptionBoxClicked(s, &BatchSettings::CB12);
    EXPECT_TRUE(s.CB13);
    s.CB01 = s.CB02 = true;
    OptionBoxClicked(s, &BatchSettings::CB02);
    EXPECT_TRUE(s.CB01);
}

TEST(OptionControls, DestinationButtons) {
    AppSettings a;
    // The default is Desktop. Choosing the folder clears RadioButtonFl1 and enables the folder
    // edit.
    EXPECT_EQ(CheckedDestination(a), DestinationMode::Desktop);
    CheckDestination(a, DestinationMode::ChosenFolder);
    EXPECT_FALSE(a.RadioButtonFl1);
    EXPECT_TRUE(FolderEditEnabled(a));
    EXPECT_EQ(CheckedDestination(a), DestinationMode::ChosenFolder);
    a.RadioButtonFl4 = false;  // none checked behaves as "毎回指定"
    // With no button checked, the mode falls back to AskEachRun and the folder edit is disabled.
    EXPECT_EQ(CheckedDestination(a), DestinationMode::AskEachRun);
    EXPECT_FALSE(FolderEditEnabled(a));
}

TEST(OptionControls, ColourPresetsAndComponentValidity) {
    BatchSettings s;
    FillColourPreset(s, ColourPreset::ScreenBlack);
    BatchSettings black = s;
    FillColourPreset(s, ColourPreset::ScreenGreen);
    // "背景緑" after "背景黒": only the background differs.
    for (int n = 1; n <= 9; ++n)
        for (char c : {'R', 'G', 'B'}) EXPECT_EQ(s.Component(c, n), black.Component(c, n)) << n << c;
    int32_t colour = 0;
    // Edit set 10 of the green preset gives 32 * 256, that is green 32 alone.
    ASSERT_TRUE(ColourOfEdits(s, 10, colour));
    EXPECT_EQ(colour, 32 * 256);
    EXPECT_FALSE(ColourOfEdits(s, 11, colour));  // printer edits still empty

    // Empty, over-255 and negative values are invalid; letters pass, matching the applier reading
    // abc as 0.
    EXPECT_FALSE(ColourComponentValid(u""));
    EXPECT_FALSE(ColourComponentValid(u"300"));
    EXPECT_FALSE(ColourComponentValid(u"-1"));
    EXPECT_TRUE(ColourComponentValid(u"abc"));
    EXPECT_TRUE(ColourComponentValid(u"255"));
}

TEST(BatchSettings, AccessorsNameTheirMembers) {
    BatchSettings s;
    s.Component('R', 1) = u"r1";
    s.Component('B', 19) = u"b19";
    // ScreenWidth(8) is ED18 and PrinterWidth(1) is ED21: the number is added to 10 or to 20.
    s.ScreenWidth(8) = u"w18";
    s.PrinterWidth(1) = u"w21";
    EXPECT_EQ(s.EDR01, u"r1");
    EXPECT_EQ(s.EDB19, u"b19");
    EXPECT_EQ(s.ED18, u"w18");
    EXPECT_EQ(s.ED21, u"w21");
    // Index 20, a letter other than R, G or B, and width 0 each throw std::out_of_range.
    EXPECT_THROW(s.Component('R', 20), std::out_of_range);
    EXPECT_THROW(s.Component('X', 1), std::out_of_range);
    EXPECT_THROW(s.ScreenWidth(0), std::out_of_range);
}

}  // namespace
