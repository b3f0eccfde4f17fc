/*
 * Lays down the header bytes of a JWW file of version ver_ in the format's field order, and
 * records each field's expected value beside them for ExpectLoaded. Build runs from the
 * constructor and calls Row for each group of fields. Row sets writing_. The I32, F64 and Str
 * helpers then either append bytes and note the offset, or, in a row this version lacks, only
 * record the field as absent. The members i_ and j_ are the loop indices shared by the key text
 * and the accessors, and next_ hands a fresh number to every field given no explicit value.
 */
#include "tests/HeaderFixture.h"

namespace morvane::testing {

// Each field is read through its accessor from doc and from a default Drawing. A present field
// must equal what was written, and an absent one must equal the default. SizeTables gives the
// defaults the table entries that the indexed accessors reach. Text compares as strings and
// numbers as doubles, so an int32 written as 5 matches 5.0.
void HeaderFixture::ExpectLoaded(Drawing& doc) const {
    Drawing defaults;
    SizeTables(defaults);
    for (const Field& f : fields_) {
        if (f.getText) {
            EXPECT_EQ(f.getText(doc), f.present ? f.text : f.getText(defaults)) << f.key;
        } else {
            double want = f.present ? f.value : f.get(defaults);
            EXPECT_EQ(f.get(doc), want) << f.key << " (version " << ver_ << ")";
        }
    }
}

// Accessor of a field named by its path in Drawing, with i and j the current indices.
#define FX_GET(path) [i = i_, j = j_](Drawing& d) -> auto& { (void)i, (void)j; return d.path; }
// The accessor captures i_ and j_ by value when the field is added, while #path keeps the literal
// [i] and [j] for Key to replace. So layers[j].aanLay added with j_ = 40 gets the key
// layers[40].aanLay and reads d.layers[40]. Without an explicit value, I32 and F64 take next_.
#define FX_I32(path, ...) I32(#path, FX_GET(path) __VA_OPT__(, ) __VA_ARGS__)
#define FX_F64(path, ...) F64(#path, FX_GET(path) __VA_OPT__(, ) __VA_ARGS__)
#define FX_STR(path, s) Str(#path, FX_GET(path), s)
#define FX_DERIVED(path, v) Derived(#path, FX_GET(path), v)

void HeaderFixture::Build() {
    // Every version-dependent row below tests this, and its four bytes form the second row.
    const int32_t v = ver_;
    std::u16string u;
    Row(true, [&] { Raw("JwwData.", 8); });
    Row(true, [&] { Raw(&v, 4); });
    Row(true, [&] { FX_STR(header.strMemo, u"Upper line\r\nLower line"); });
    Row(true, [&] {
        FX_I32(header.nZumen);
        FX_I32(header.nWriteGLay);
    });
    Row(true, [&] {
        // Each of the 16 groups is followed by its own 16 layers, with j_ starting at 16 * i_;
        // group 2, for example, carries layers 32 to 47.
        for (i_ = 0; i_ < 16; ++i_) {
            FX_I32(layerGroups[i].anGLay);
            FX_I32(layerGroups[i].anWriteLay);
            FX_F64(layerGroups[i].adScale);
            FX_I32(layerGroups[i].anGLayProtect);
            for (j_ = i_ * 16; j_ < i_ * 16 + 16; ++j_) {
                FX_I32(layers[j].aanLay);
                FX_I32(layers[j].aanLayProtect);
            }
        }
    });
    Row(true, [&] { bytes.insert(bytes.end(), 56, 0x20); });
    Row(true, [&] {
        FX_I32(header.lnSunpou1);
        FX_I32(header.lnSunpou2);
        FX_I32(header.lnSunpou3);
        FX_I32(header.lnSunpou4);
        FX_I32(header.lnSunpou5);
    });
    Row(true, [&] { bytes.insert(bytes.end(), 4, 0x00); });
    Row(true, [&] {
        // w is taken before nMaxDrawWid draws next_, so it equals the width written. The reader is
        // expected to copy it into nMaxDrawWidBak and to leave bSenHaba100 at 0, and neither field
        // takes bytes.
        int32_t w = next_;
        FX_I32(header.nMaxDrawWid);
        FX_DERIVED(header.bSenHaba100, 0);
        FX_DERIVED(header.nMaxDrawWidBak, w);
    });
    Row(true, [&] {
        FX_F64(header.DPPrtGenten_x);
        FX_F64(header.DPPrtGenten_y);
        FX_F64(header.dPrtBairitsu);
    });
    Row(true, [&] {
        FX_I32(header.nPrtSet);
        FX_I32(header.nMemoriMode);
    });
    Row(true, [&] {
        FX_F64(header.dMemoriHyoujiMin);
        FX_F64(header.dMemoriX);
        FX_F64(header.dMemoriY);
        FX_F64(header.DpMemoriKjTen_x);
        FX_F64(header.DpMemoriKjTen_y);
    });
    Row(true, [&] {
        // One name takes the long length form; some are empty.
        for (i_ = 0; i_ < 256; ++i_) {
            // Index 37 has 300 characters, past 254, so WriteString switches to the 0xFF marker
            // with a two-byte length. Indices ending in 3 (3, 13 … 253) are empty. The rest are
            // Lay plus a cycling letter, so index 27 gives LayB.
            u = i_ == 37 ? std::u16string(300, u'x') : i_ % 10 == 3 ? u"" : u"Lay" + std::u16string(1, u'A' + i_ % 26);
            FX_STR(layers[i].aStrLayName, u);
        }
    });
    Row(true, [&] {
        for (i_ = 0; i_ < 16; ++i_) FX_STR(layerGroups[i].aStrGLayName, i_ == 5 ? u"" : u"Group " + std::u16string(1, u'a' + i_));
    });
    Row(true, [&] {
        FX_F64(header.dKageLevel);
        FX_F64(header.dKageIdo);
        FX_I32(header.nKage9_15JiFlg);
        FX_F64(header.dKabeKageLevel);
    });
    // Before 300 these fields take no bytes and are recorded as absent, so ExpectLoaded wants
    // their default values.
    Row(v >= 300, [&] {
        FX_F64(header.dTenkuuZuLevel);
        FX_F64(header.dTenkuuZuEnkoR);
    });
    Row(true, [&] { FX_I32(header.nMMTani3D); });
    Row(true, [&] {
        FX_F64(header.dBairitsu);
        FX_F64(header.DPGenten_x);
        FX_F64(header.DPGenten_y);
        FX_F64(header.dHanniBairitsu);
        FX_F64(header.DPHanniGenten_x);
        FX_F64(header.DPHanniGenten_y);
    });
    Row(v >= 231, [&] {
        for (i_ = 0; i_ < 8; ++i_) {
            FX_F64(header.dZoomJumpBairitsu[i]);
            FX_F64(header.DPZoomJumpGenten_x[i]);
            FX_F64(header.DPZoomJumpGenten_y[i]);
            FX_I32(header.nZoomJumpGLay[i]);
        }
    });
    Row(v >= 231, [&] {
        FX_F64(header.dDm11);
        FX_F64(header.dDm12);
        FX_F64(header.dDm13);
        FX_I32(header.lnDm1);
        FX_F64(header.dDm21);
        FX_F64(header.dDm22);
        FX_F64(header.dMojiBG);
        FX_I32(header.nMojiBG);
    });
    // Up to 230 the zoom table comes here, in a short form of four entries. The rows for 231 on
    // recorded those four as absent. Adding them again while writing replaces those entries, so
    // only entries 4 to 7 and nZoomJumpGLay stay expected at their defaults.
    if (v <= 230) {
        Row(true, [&] {
            for (i_ = 0; i_ < 4; ++i_) {
                FX_F64(header.dZoomJumpBairitsu[i]);
                FX_F64(header.DPZoomJumpGenten_x[i]);
                FX_F64(header.DPZoomJumpGenten_y[i]);
            }
        });
    }
    Row(true, [&] {
        for (i_ = 0; i_ < 10; ++i_) FX_F64(header.adFukusenSuuchi[i]);
    });
    Row(true, [&] { FX_F64(header.dRyougawaFukusenTomeDe); });
    Row(true, [&] {
        for (i_ = 0; i_ < 10; ++i_) {
            // These take explicit values instead of next_: pen 2 gets colour 0x030609 and width 3.
            FX_I32(pens[i].aPenColor, 0x010203 * (i_ + 1));
            FX_I32(pens[i].anPenWidth, i_ + 1);
        }
    });
    Row(true, [&] {
        for (i_ = 0; i_ < 10; ++i_) {
            // Entry 0 takes 0xFFFFFF. Entry i takes 0x030201 * i, width 50 * i + 1 and radius 0.1
            // + i, so entry 9 has width 451.
            FX_I32(pens[i].aPrtPenColor, i_ == 0 ? 0xFFFFFF : 0x030201 * i_);
            FX_I32(pens[i].anPrtPenWidth, 50 * i_ + 1);
            FX_F64(pens[i].adPrtTenHankei, 0.1 + i_);
        }
    });
    Row(true, [&] {
        for (i_ = 0; i_ < 8; ++i_) {
            FX_I32(lineTypes[i].alLType);
            FX_I32(lineTypes[i].anTokushuSenUintDot);
            FX_I32(lineTypes[i].anTokushuSenPich);
            FX_I32(lineTypes[i].anPrtTokushuSenPich);
        }
    });
    Row(true, [&] {
        for (i_ = 0; i_ < 5; ++i_) {
            FX_I32(randomLineTypes[i].alLType);
            FX_I32(randomLineTypes[i].anRandSenWide);
            FX_I32(randomLineTypes[i].anTokushuSenPich);
            FX_I32(randomLineTypes[i].anPrtRandSenWide);
            FX_I32(randomLineTypes[i].anPrtTokushuSenPich);
        }
    });
    Row(true, [&] {
        for (i_ = 0; i_ < 4; ++i_) {
            FX_I32(extraLineTypes[i].alLType);
            FX_I32(extraLineTypes[i].anTokushuSenUintDot);
            FX_I32(extraLineTypes[i].anTokushuSenPich);
            FX_I32(extraLineTypes[i].anPrtTokushuSenPich);
        }
    });
    Row(true, [&] {
        FX_I32(header.nDrawGamenTen);
        FX_I32(header.nDrawPrtTen);
        FX_I32(header.nBitMapFirstDraw);
        FX_I32(header.nGyakuDraw);
        FX_I32(header.nGyakuSearch);
        FX_I32(header.nColorPrint);
        FX_I32(header.nLayJunPrint);
        FX_I32(header.nColJunPrint);
        FX_I32(header.nPrtRenzoku);
        FX_I32(header.nPrtKyoutsuuGray);
    });
    Row(true, [&] {
        // Resolution and display flag packed as 10 * dpi + flag from 600 on.
        int32_t p = v >= 600 ? 10 * 36 + 7 : 7;
        // Raw records no offset, so it is noted by hand here for Patch to find under this key.
        offsetOf["print option"] = bytes.size();
        Raw(&p, 4);
        // From 600 on, p is 367, so nPrtDpi is 36. Before 600, p is 7 and nPrtDpi is 0.
        // nPrtDispOnlyNonDraw is 7 in both forms.
        FX_DERIVED(header.nPrtDpi, p / 10);
        FX_DERIVED(header.nPrtDispOnlyNonDraw, 7);
    });
    Row(v >= 223, [&] {
        FX_I32(header.lnDrawTime);
        FX_I32(header.nEyeInit);
        FX_I32(header.dEye_H_Ichi_1);
        FX_I32(header.dEye_H_Ichi_2);
        FX_I32(header.dEye_H_Ichi_3);
        FX_F64(header.dEye_Z_Ichi_1);
        FX_F64(header.dEye_Y_Ichi_1);
        FX_F64(header.dEye_Z_Ichi_2);
        FX_F64(header.dEye_Y_Ichi_2);
        FX_F64(header.dEye_V_Ichi_3);
    });
    Row(v >= 225, [&] {
        FX_F64(header.dSenNagasaSnpou);
        FX_F64(header.dBoxSunpouX);
        FX_F64(header.dBoxSunpouY);
        FX_F64(header.dEnHankeiSnpou);
    });
    Row(v >= 230, [&] {
        FX_I32(header.nSolidNinniColor);
        FX_I32(header.SolidColor);
    });
    // Keeps each SXF entry's screen colour so that the printer row can reuse it.
    std::vector<int32_t> screen(257);
    Row(v >= 420, [&] {
        for (i_ = 0; i_ < 257; ++i_) {
            // It is stored before FX_I32 takes next_, so screen[i_] equals the value written to
            // aPenColor.
            screen[i_] = next_;
            FX_I32(sxfColours[i].aPenColor);
            FX_I32(sxfColours[i].anPenWidth);
        }
    });
    Row(v >= 420, [&] {
        for (i_ = 0; i_ < 257; ++i_) {
            FX_STR(sxfColours[i].astrUDColorName, u"Colour " + std::u16string(1, u'A' + i_ % 26));
            // Entries from 17 on are written with their screen colour.
            if (i_ <= 16)
                FX_I32(sxfColours[i].aPrtPenColor);
            else
                FX_I32(sxfColours[i].aPrtPenColor, screen[i_]);
            FX_I32(sxfColours[i].anPrtPenWidth);
            FX_F64(sxfColours[i].adPrtTenHankei);
        }
    });
    Row(v >= 420, [&] {
        for (i_ = 0; i_ < 33; ++i_) {
            FX_I32(sxfLineTypes[i].alLType);
            FX_I32(sxfLineTypes[i].anTokushuSenUintDot);
            FX_I32(sxfLineTypes[i].anTokushuSenPich);
            FX_I32(sxfLineTypes[i].anPrtTokushuSenPich);
        }
    });
    Row(v >= 420, [&] {
        for (i_ = 0; i_ < 33; ++i_) {
            FX_STR(sxfLineTypes[i].astrUDLTypeName, u"Type " + std::u16string(1, u'A' + i_ % 26));
            // Segment counts cycle through 2, 4, 6 and 8; each line type carries ten pitches
            // whatever its count.
            FX_I32(sxfLineTypes[i].anUDLTypeSegment, 2 + 2 * (i_ % 4));
            for (j_ = 0; j_ < 10; ++j_) FX_F64(sxfLineTypes[i].aadUDLTypePitch[j]);
        }
    });
    Row(true, [&] {
        for (i_ = 0; i_ < 10; ++i_) {
            FX_F64(textStyles[i].adMojiX);
            FX_F64(textStyles[i].adMojiY);
            FX_F64(textStyles[i].adMojiD);
            FX_I32(textStyles[i].anMojiCol);
        }
    });
    Row(true, [&] {
        FX_F64(header.dMojiSizeX);
        FX_F64(header.dMojiSizeY);
        FX_F64(header.dMojiKankaku);
    });
    Row(true, [&] {
        FX_I32(header.nMojiColor);
        FX_I32(header.nMojiShu);
    });
    Row(true, [&] {
        FX_F64(header.dMojiSeiriGyouKan);
        FX_F64(header.dMojiSeiriSuu);
    });
    Row(true, [&] { FX_I32(header.nMojiKijunZureOn); });
    Row(true, [&] {
        FX_F64(header.adMojiKijunZureX0);
        FX_F64(header.adMojiKijunZureX1);
        FX_F64(header.adMojiKijunZureX2);
        FX_F64(header.adMojiKijunZureY0);
        FX_F64(header.adMojiKijunZureY1);
        FX_F64(header.adMojiKijunZureY2);
    });
    // The end offset closes the last row, so row k spans rowStarts[k] to rowStarts[k + 1].
    rowStarts.push_back(bytes.size());
}

#undef FX_GET
#undef FX_I32
#undef FX_F64
#undef FX_STR
#undef FX_DERIVED

}  // namespace morvane::testing
