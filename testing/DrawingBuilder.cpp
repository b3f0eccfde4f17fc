/*
 * Builds drawings in code for tests. Each Add appends an entity record to the list of its kind, in
 * either the drawing or a block definition, together with a draw-order entry holding the record's
 * index in that list. The drawing-level adders then call SyncCounts, so header.n1 stays equal to
 * the number of draw-order entries and n2 to the number of block definitions. The record makers
 * return aggregates whose braces follow the stored field order rather than the parameter order. A
 * block definition is filled through Add(BlockDef&, ...) before AddDefinition moves it into the
 * drawing.
 */
#include "testing/DrawingBuilder.h"

#include <utility>

#include "support/Numbers.h"
#include <vector>

namespace morvane::build {

namespace {

// Narrows a list size with a plain static_cast to the int32_t used by the header counts and
// draw-order indices.
int32_t SizeOf(size_t n) { return static_cast<int32_t>(n); }

template <class Rec>
void Append(std::vector<Rec>& list, std::vector<DrawOrderEntry>& order, int kind, Rec e) {
    // The index is taken before the push_back, so the entry names the element about to be added.
    // For example, with three lines already listed, the entry is {kKindLine, 3} and the new line
    // becomes lines[3].
    order.push_back({kind, SizeOf(list.size())});
    list.push_back(std::move(e));
}

}  // namespace

void SyncCounts(Drawing& d) {
    // n1 counts draw-order entries of every kind together. Entities inside block definitions sit
    // in their own mNo order and are not counted here.
    d.header.n1 = SizeOf(d.drawOrder.size());
    d.header.n2 = SizeOf(d.blockDefs.size());
}

// Defines two overloads for each record type. The drawing overload pairs the drawing's list with
// drawOrder and syncs the header counts. The definition overload pairs the definition's list with
// its own order mNo and leaves the header alone.
#define MV_ADD(Rec, kind, docList, defList)                 \
    void Add(Drawing& d, Rec e) {                           \
        Append(d.docList, d.drawOrder, kind, std::move(e)); \
        SyncCounts(d);                                      \
    }                                                       \
    void Add(BlockDef& b, Rec e) { Append(b.defList, b.mNo, kind, std::move(e)); }
// Each use names the record type, its kind code, the drawing's list and the definition's list.
MV_ADD(LineEntity, kKindLine, lines, mLine)
MV_ADD(ArcEntity, kKindEnko, arcs, mEnko)
MV_ADD(PointEntity, kKindTen, points, mTen)
MV_ADD(TextEntity, kKindMoji, texts, mMoji)
MV_ADD(DimensionEntity, kKindSunpo, dimensions, mSunpo)
MV_ADD(SolidEntity, kKindSolid, solids, mSolid)
MV_ADD(BlockInsert, kKindBlock, blockInserts, mBlock)
#undef MV_ADD

void AddDefinition(Drawing& d, BlockDef b) {
    // The definition is moved in, so its entities must already be added. n2 then rises by one.
    d.blockDefs.push_back(std::move(b));
    SyncCounts(d);
}

void AddImage(Drawing& d, BoundImage image) {
    d.images.push_back(std::move(image));
    SyncCounts(d);
}

// The records are aggregates: the braces list their fields in stored order.

EntityAttr Attr(uint16_t color, uint8_t style, uint16_t layer, uint16_t layerGroup, uint16_t width,
                uint32_t group, uint16_t flags) {
    // EntityAttr stores group, style, colour, width, layer, layer group and flags in that order,
    // so the arguments are reordered here rather than by callers.
    return {group, style, color, width, layer, layerGroup, flags};
}

LineEntity Line(double x1, double y1, double x2, double y2, const EntityAttr& a) {
    return {a, x1, y1, x2, y2};
}

ArcEntity Arc(double x, double y, double radius, double startAngle, double sweep, double tilt,
              double flatness, bool full, const EntityAttr& a) {
    // The whole-figure flag is stored as 1 or 0 in a 32-bit field.
    return {a, x, y, radius, startAngle, sweep, tilt, flatness, full ? 1u : 0u};
}

PointEntity Point(double x, double y, const EntityAttr& a, uint32_t temporary, double scale, uint32_t code,
                  double rotation) {
    // In the record, scale comes after code and rotation, although it comes first among the
    // parameters.
    return {a, x, y, temporary, code, rotation, scale};
}

TextEntity Text(double x1, double y1, double x2, double y2, std::u16string str, const TextLook& look,
                const EntityAttr& a) {
    // The inner braces fill the record's first member or base: attribute, end points, then the
    // look's style, sizes, spacing and angle. The font and the string follow it.
    return {{a, x1, y1, x2, y2, look.style, look.sizeX, look.sizeY, look.spacing, look.angle}, look.font, std::move(str)};
}

SolidEntity Solid(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                  const EntityAttr& a, uint32_t rgb) {
    return {a, x1, y1, x2, y2, x3, y3, x4, y4, rgb};
}

BlockInsert Insert(uint32_t number, double x, double y, double scaleX, double scaleY, double rotation,
                   const EntityAttr& a) {
    // The definition number is the record's last field.
    return {a, x, y, scaleX, scaleY, rotation, number};
}

void NewDrawing(Drawing& d, int32_t version, std::u16string memo, int32_t textBackground, double scale,
                int32_t textColours) {
    // Sizing comes first because the loops below index layerGroups and textStyles up to their
    // fixed counts.
    d.SizeTables();
    DrawingHeader& h = d.header;
    h.jwVer = version;
    h.strMemo = std::move(memo);
    h.nZumen = 3;
    h.nMaxDrawWid = 100;
    h.nMojiBG = textBackground;
    h.dMojiSizeX = h.dMojiSizeY = 3.0;
    for (int g = 0; g < kLayerGroupCount; ++g) {
        d.layerGroups[g].adScale = scale;
        // Groups are named with a decimal suffix, so group 0 gets "グループ0" and group 12 gets
        // "グループ12".
        d.layerGroups[g].aStrGLayName = u"グループ" + IntToDecStr(g);
    }
    // Style i, counted from 0, gets both sizes 2+i and a third field of 0. Its colour cycles from
    // 1: with textColours 3, styles 0 to 4 get colours 1, 2, 3, 1, 2. textColours must be at least
    // 1.
    for (int i = 0; i < kMojiTypeCount; ++i) d.textStyles[i] = {2.0 + i, 2.0 + i, 0.0, 1 + i % textColours};
}

}  // namespace morvane::build
