// Builds the bytes of entity and block-definition sections for any version,
// field by field from the records (independently of the readers' one-piece
// copies), numbering class tags as the format does: a new-class tag at the
// first object of a class, a class reference after, and one map index per
// class and per object.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "jww/Drawing.h"

namespace morvane::fixture {

EntityAttr Attr(uint8_t style = 1, uint16_t color = 1, uint16_t width = 0, uint16_t layer = 0,
                uint16_t glayer = 0, uint32_t group = 0, uint16_t flg = 0);
LineEntity Line(double x1, double y1, double x2, double y2, EntityAttr a = Attr());
ArcEntity Enko(double x, double y, double r, EntityAttr a = Attr());
// A point with pen style 100 carries code, rotation and scale.
PointEntity Ten(double x, double y, EntityAttr a = Attr(), uint32_t kariten = 0);
TextEntity Moji(std::u16string text, std::u16string font = u"MS Gothic", EntityAttr a = Attr());
// A dimension whose SXF parts (kept only from version 420) are filled in.
DimensionEntity Sunpo(uint16_t sxfMode, EntityAttr a = Attr());
SolidEntity Solid(uint16_t color, uint32_t rgb = 0);
BlockInsert Block(uint32_t number, double x = 0, double y = 0, double sx = 1, double sy = 1,
                  double rot = 0, EntityAttr a = Attr());

class Section {
public:
    explicit Section(int32_t ver) : ver(ver) {}

    // ---- Raw bytes ---------------------------------------------------------------
    Section& U8(uint8_t v) { return Put(&v, 1); }
    Section& U16(uint16_t v) { return Put(&v, 2); }
    Section& U32(uint32_t v) { return Put(&v, 4); }
    Section& F64(double v) { return Put(&v, 8); }
    Section& Raw(std::initializer_list<uint8_t> b);
    Section& Ascii(std::string_view s) { return Put(s.data(), s.size()); }
    // Shift_JIS form of a string; the fixtures use ASCII text only.
    Section& Str(std::u16string_view s);
    Section& Count(uint32_t n);

    // ---- Class tags ----------------------------------------------------------------
    Section& NewClass(std::string_view name);
    Section& Tag(int kind);
    Section& Next();

    // ---- Bodies ----------------------------------------------------------------------
    Section& AttrBody(const EntityAttr& a);
    Section& LineBody(const LineEntity& e);
    Section& EnkoBody(const ArcEntity& e);
    Section& TenBody(const PointEntity& e);
    Section& MojiBody(const TextEntity& e);
    Section& SunpoBody(const DimensionEntity& s);
    Section& SolidBody(const SolidEntity& e);
    Section& BlockBody(const BlockInsert& e);

    // ---- Whole objects: tag, body, map index ------------------------------------
    Section& Add(const LineEntity& e) { return Tag(kKindLine).LineBody(e).Next(); }
    Section& Add(const ArcEntity& e) { return Tag(kKindEnko).EnkoBody(e).Next(); }
    Section& Add(const PointEntity& e) { return Tag(kKindTen).TenBody(e).Next(); }
    Section& Add(const TextEntity& e) { return Tag(kKindMoji).MojiBody(e).Next(); }
    Section& Add(const DimensionEntity& e) { return Tag(kKindSunpo).SunpoBody(e).Next(); }
    Section& Add(const SolidEntity& e) { return Tag(kKindSolid).SolidBody(e).Next(); }
    Section& Add(const BlockInsert& e) { return Tag(kKindBlock).BlockBody(e).Next(); }

    // A definition's head: tag, fixed part (with the 8 extra bytes when dtime
    // has its top bit set), name and nested count. The nested objects follow.
    Section& Def(uint32_t number, uint32_t nested, std::u16string name = u"B",
                 EntityAttr a = Attr(1, 1, 0, 0, 0, 0, 0), uint32_t dtime = 0, uint32_t refferd = 0) {
        Tag(kKindBlockDef).AttrBody(a).U32(number).U32(refferd).U32(dtime);
        if (dtime >= 0x80000000u) U32(0xDEADBEEF).U32(0xFEEDFACE);
        return Str(name).Count(nested).Next();
    }

    Section& Put(const void* p, size_t n);

    const int32_t ver;
    std::vector<uint8_t> bytes;
    int64_t index = 1;
    int64_t classIndex[9] = {};
};

// Reads an entity section and, when `blocks`, a block definition section of
// version `ver`, then builds the block tree.
void LoadSections(Drawing& doc, int32_t ver, const std::vector<uint8_t>& bytes, bool blocks = true);
// Writes both sections in output version `ver`.
std::vector<uint8_t> SaveSections(const Drawing& doc, int32_t ver, bool blocks = true);

}  // namespace morvane::fixture
