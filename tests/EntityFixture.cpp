/*
 * Gives small fixed entity records built through the drawing builder, and a Section that assembles
 * section bytes field by field through chainable writers; LoadSections and SaveSections run the
 * document's own section reader and writer over such bytes. Each Section::Add writes a class tag,
 * the body in the layout of the section's version, then advances the same running index that Tag
 * uses to number new classes, so objects must be added in file order.
 */
#include "tests/EntityFixture.h"

#include <utility>

#include "jww/ByteReader.h"
#include "jww/ByteWriter.h"
#include "testing/DrawingBuilder.h"

namespace morvane::fixture {

EntityAttr Attr(uint8_t style, uint16_t color, uint16_t width, uint16_t layer,
                uint16_t glayer, uint32_t group, uint16_t flg) {
    return build::Attr(color, style, layer, glayer, width, group, flg);
}

LineEntity Line(double x1, double y1, double x2, double y2, EntityAttr a) {
    return build::Line(x1, y1, x2, y2, a);
}

ArcEntity Enko(double x, double y, double r, EntityAttr a) {
    // Angles, tilt, flattening and the flag are fixed; only centre, radius and attribute vary.
    return build::Arc(x, y, r, 0.25, 1.5, 0.125, 0.75, true, a);
}

PointEntity Ten(double x, double y, EntityAttr a, uint32_t kariten) {
    // Pen style 100 is the same test that TenBody uses to write code, rotation and scale, so those
    // values only reach the bytes in this case; other points get scale 0.
    if (a.nPenStyle == 100) return build::Point(x, y, a, kariten, 2.0, 7, 0.5);
    return build::Point(x, y, a, kariten, 0);
}

TextEntity Moji(std::u16string text, std::u16string font, EntityAttr a) {
    return build::Text(1, 2, 30, 2, std::move(text), {3, 2.5, 3.5, 0.5, 45, std::move(font)}, a);
}

// Te2 uses pen style 100, so every dimension also carries one point in the extended form.
DimensionEntity Sunpo(uint16_t sxfMode, EntityAttr a) {
    DimensionEntity s;
    s.att = a;
    s.Sen = Line(0, 0, 100, 0);
    s.Moji = Moji(u"100");
    s.bSxfMode = sxfMode;
    s.Ho1 = Line(0, -5, 0, 0);
    s.Ho2 = Line(100, -5, 100, 0);
    s.Te1 = Ten(0, 0);
    s.Te2 = Ten(100, 0, Attr(100));
    s.Kt1 = Ten(0, -5);
    s.Kt2 = Ten(100, -5);
    return s;
}

SolidEntity Solid(uint16_t color, uint32_t rgb) {
    return build::Solid(0, 0, 10, 0, 10, 10, 0, 10, Attr(1, color), rgb);
}

BlockInsert Block(uint32_t number, double x, double y, double sx, double sy,
                  double rot, EntityAttr a) {
    return build::Insert(number, x, y, sx, sy, rot, a);
}

Section& Section::Raw(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
}

Section& Section::Str(std::u16string_view s) {
    // Below 255 the length takes one byte; from 255 the 0xFF marker is followed by a 16-bit
    // length, e.g. 300 characters give FF and then the two bytes of 300.
    if (s.size() < 255) {
        U8(static_cast<uint8_t>(s.size()));
    } else {
        U8(0xFF);
        U16(static_cast<uint16_t>(s.size()));
    }
    // Only the low byte of each unit is kept, which equals the Shift_JIS byte just for ASCII.
    for (char16_t c : s) U8(static_cast<uint8_t>(c));
    return *this;
}

Section& Section::Count(uint32_t n) {
    // Counts up to 0xFFFE fit in 16 bits; 0xFFFF itself serves as the escape before a 32-bit
    // count.
    if (n < 0xFFFF) return U16(static_cast<uint16_t>(n));
    return U16(0xFFFF).U32(n);
}

Section& Section::NewClass(std::string_view name) {
    return U16(0xFFFF).U16(static_cast<uint16_t>(ver)).U16(static_cast<uint16_t>(name.size())).Ascii(name);
}

Section& Section::Tag(int kind) {
    // Zero marks an unseen class. Its first object takes one index for the class, and Add's Next
    // then takes another for the object: a first line gets class 1 and object 2, a following arc
    // class 3 and object 4, and a second line is tagged 0x8001.
    if (classIndex[kind] == 0) {
        classIndex[kind] = index++;
        return NewClass(kClassNames[kind]);
    }
    if (classIndex[kind] < 0x7FFF) return U16(static_cast<uint16_t>(0x8000 + classIndex[kind]));
    return U16(0x7FFF).U32(0x80000000u + static_cast<uint32_t>(classIndex[kind]));
}

Section& Section::Next() {
    ++index;
    return *this;
}

Section& Section::AttrBody(const EntityAttr& a) {
    U32(a.lGroup).U8(a.nPenStyle).U16(a.nPenColor);
    // Before kVerAttrWidth the attribute has no width field and is two bytes shorter.
    if (ver >= kVerAttrWidth) U16(a.nPenWidth);
    return U16(a.nLayer).U16(a.nGLayer).U16(a.sFlg);
}

Section& Section::LineBody(const LineEntity& e) {
    return AttrBody(e.att).F64(e.start_x).F64(e.start_y).F64(e.end_x).F64(e.end_y);
}

Section& Section::EnkoBody(const ArcEntity& e) {
    AttrBody(e.att).F64(e.start_x).F64(e.start_y).F64(e.dHankei).F64(e.radKaishiKaku);
    return F64(e.radEnkoKaku).F64(e.radKatamukiKaku).F64(e.dHenpeiRitsu).U32(e.bZenEnFlg);
}

Section& Section::TenBody(const PointEntity& e) {
    AttrBody(e.att).F64(e.start_x).F64(e.start_y).U32(e.bKariten);
    if (e.att.nPenStyle == 100) U32(e.nCode).F64(e.radKaitenKaku).F64(e.dBairitsu);
    return *this;
}

Section& Section::MojiBody(const TextEntity& e) {
    AttrBody(e.att).F64(e.start_x).F64(e.start_y).F64(e.end_x).F64(e.end_y).U32(e.nMojiShu);
    F64(e.dSizeX).F64(e.dSizeY).F64(e.dKankaku).F64(e.degKakudo);
    return Str(e.strFontName).Str(e.str);
}

Section& Section::SunpoBody(const DimensionEntity& s) {
    AttrBody(s.att).LineBody(s.Sen).MojiBody(s.Moji);
    // Older versions end the dimension after its text, so the SXF parts never reach the bytes.
    if (ver < kVerSxf) return *this;
    U16(s.bSxfMode).LineBody(s.Ho1).LineBody(s.Ho2);
    return TenBody(s.Te1).TenBody(s.Te2).TenBody(s.Kt1).TenBody(s.Kt2);
}

Section& Section::SolidBody(const SolidEntity& e) {
    AttrBody(e.att).F64(e.start_x).F64(e.start_y).F64(e.end_x).F64(e.end_y);
    F64(e.DPoint2_x).F64(e.DPoint2_y).F64(e.DPoint3_x).F64(e.DPoint3_y);
    // Only colour 10 carries its own RGB value, the same test Solid(10, rgb) relies on.
    if (e.att.nPenColor == 10) U32(e.Color);
    return *this;
}

Section& Section::BlockBody(const BlockInsert& e) {
    AttrBody(e.att).F64(e.DPKijunTen_x).F64(e.DPKijunTen_y).F64(e.dBairitsuX).F64(e.dBairitsuY);
    return F64(e.radKaitenKaku).U32(e.nNumber);
}

Section& Section::Put(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    // Values are copied in host memory order, so the byte order of the output follows the machine.
    bytes.insert(bytes.end(), b, b + n);
    return *this;
}

void LoadSections(Drawing& doc, int32_t ver, const std::vector<uint8_t>& bytes, bool blocks) {
    doc.Reset();
    // The section readers take no version argument, so the version is set on the header first.
    doc.header.jwVer = ver;
    ByteReader r(bytes);
    // One map serves both sections, so tags in block definitions can refer to classes first met
    // among the entities, matching a Section that keeps one index across both.
    ClassMap map;
    doc.ReadEntitySection(r, map);
    if (blocks) doc.ReadBlockDefSection(r, map);
    doc.BuildBlockTree();
}

std::vector<uint8_t> SaveSections(const Drawing& doc, int32_t ver, bool blocks) {
    ByteWriter w;
    ClassMap map;
    doc.WriteEntitySection(w, ver, map);
    if (blocks) doc.WriteBlockDefSection(w, ver, map);
    return w.bytes();
}

}  // namespace morvane::fixture
