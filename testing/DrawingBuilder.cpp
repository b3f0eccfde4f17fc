#include "testing/DrawingBuilder.h"

#include <utility>
#include <vector>

namespace morvane::build {

namespace {

int32_t SizeOf(size_t n) { return static_cast<int32_t>(n); }

template <class Rec>
void Append(std::vector<Rec>& list, std::vector<DrawOrderEntry>& order, int kind, Rec e) {
    order.push_back({kind, SizeOf(list.size())});
    list.push_back(std::move(e));
}

}  // namespace

void SyncCounts(Drawing& d) {
    d.header.n1 = SizeOf(d.drawOrder.size());
    d.header.n2 = SizeOf(d.blockDefs.size());
}

#define MV_ADD(Rec, kind, docList, defList)                 \
    void Add(Drawing& d, Rec e) {                           \
        Append(d.docList, d.drawOrder, kind, std::move(e)); \
        SyncCounts(d);                                      \
    }                                                       \
    void Add(BlockDef& b, Rec e) { Append(b.defList, b.mNo, kind, std::move(e)); }
MV_ADD(LineEntity, kKindLine, lines, mLine)
MV_ADD(ArcEntity, kKindEnko, arcs, mEnko)
MV_ADD(PointEntity, kKindTen, points, mTen)
MV_ADD(TextEntity, kKindMoji, texts, mMoji)
MV_ADD(DimensionEntity, kKindSunpo, dimensions, mSunpo)
MV_ADD(SolidEntity, kKindSolid, solids, mSolid)
MV_ADD(BlockInsert, kKindBlock, blockInserts, mBlock)
#undef MV_ADD

void AddDefinition(Drawing& d, BlockDef b) {
    d.blockDefs.push_back(std::move(b));
    SyncCounts(d);
}

void AddImage(Drawing& d, BoundImage image) {
    d.images.push_back(std::move(image));
    SyncCounts(d);
}

EntityAttr Attr(uint16_t color, uint8_t style, uint16_t layer) {
    EntityAttr a;
    a.nPenStyle = style;
    a.nPenColor = color;
    a.nLayer = layer;
    return a;
}

LineEntity Line(double x1, double y1, double x2, double y2, const EntityAttr& a) {
    LineEntity l;
    l.att = a;
    l.start_x = x1;
    l.start_y = y1;
    l.end_x = x2;
    l.end_y = y2;
    return l;
}

}  // namespace morvane::build
