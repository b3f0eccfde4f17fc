// Field-by-field comparison of two drawings, for load-save-load round trips.
//
// KeptFieldsEqual(before, after): `before` is a drawing as loaded from some
// file, `after` the same drawing loaded again from a version-700 save of it.
// Every field that the format carries and the program keeps must come back
// equal: header, tables, entities in drawing order, and the block definitions
// that the drawing reaches (renumbered on saving). A field that the writer
// normalises (pen ranges, text sizes, attribute numbers, names) must come back
// equal whenever its value was already normal, as in every drawing the CAD
// program writes. Parts that the source version did not carry (the SXF parts
// of dimensions and the extended tables before version 420) are not compared.
//
// AllFieldsEqual(a, b): every field equal, normalised ones included; for two
// loads of files that this program wrote.
//
// Both give a gtest AssertionResult listing the differences by field path,
// e.g. "layers[17].aStrLayName: \"壁\" != \"\"".
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "jww/Drawing.h"
#include "support/Encoding.h"
#include "support/Text.h"

// Header fields held as they are read, by type. The special ones (signature,
// version, the print option pair, the text size, the counts) are handled apart.
#define MORVANE_HEADER_INTS(X)                                                                            \
    X(nZumen) X(nWriteGLay) X(lnSunpou1) X(lnSunpou2) X(lnSunpou3) X(lnSunpou4) X(lnSunpou5) X(nMaxDrawWid) \
    X(nMaxDrawWidBak) X(nPrtSet) X(nMemoriMode) X(nKage9_15JiFlg) X(nMMTani3D) X(lnDm1) X(nMojiBG)          \
    X(nDrawGamenTen) X(nDrawPrtTen) X(nBitMapFirstDraw) X(nGyakuDraw) X(nGyakuSearch) X(nColorPrint)        \
    X(nLayJunPrint) X(nColJunPrint) X(nPrtRenzoku) X(nPrtKyoutsuuGray) X(nPrtDispOnlyNonDraw) X(lnDrawTime) \
    X(nEyeInit) X(dEye_H_Ichi_1) X(dEye_H_Ichi_2) X(dEye_H_Ichi_3) X(nSolidNinniColor) X(SolidColor)        \
    X(nMojiColor) X(nMojiShu) X(nMojiKijunZureOn)

#define MORVANE_HEADER_DOUBLES(X)                                                                           \
    X(DPPrtGenten_x) X(DPPrtGenten_y) X(dPrtBairitsu) X(dMemoriHyoujiMin) X(dMemoriX) X(dMemoriY)            \
    X(DpMemoriKjTen_x) X(DpMemoriKjTen_y) X(dKageLevel) X(dKageIdo) X(dKabeKageLevel) X(dTenkuuZuLevel)      \
    X(dTenkuuZuEnkoR) X(dBairitsu) X(DPGenten_x) X(DPGenten_y) X(dHanniBairitsu) X(DPHanniGenten_x)          \
    X(DPHanniGenten_y) X(dDm11) X(dDm12) X(dDm13) X(dDm21) X(dDm22) X(dMojiBG) X(dRyougawaFukusenTomeDe)     \
    X(dEye_Z_Ichi_1) X(dEye_Y_Ichi_1) X(dEye_Z_Ichi_2) X(dEye_Y_Ichi_2) X(dEye_V_Ichi_3) X(dSenNagasaSnpou)  \
    X(dBoxSunpouX) X(dBoxSunpouY) X(dEnHankeiSnpou) X(dMojiKankaku) X(dMojiSeiriGyouKan) X(dMojiSeiriSuu)    \
    X(adMojiKijunZureX0) X(adMojiKijunZureX1) X(adMojiKijunZureX2) X(adMojiKijunZureY0) X(adMojiKijunZureY1) \
    X(adMojiKijunZureY2)

#define MORVANE_HEADER_ARRAYS(X)                                                                      \
    X(dZoomJumpBairitsu, 8) X(DPZoomJumpGenten_x, 8) X(DPZoomJumpGenten_y, 8) X(nZoomJumpGLay, 8) \
    X(adFukusenSuuchi, 10)

namespace morvane {

::testing::AssertionResult KeptFieldsEqual(const Drawing& before, const Drawing& after);
::testing::AssertionResult AllFieldsEqual(const Drawing& a, const Drawing& b);

}  // namespace morvane
