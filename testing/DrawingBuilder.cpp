#include "testing/DrawingBuilder.h"

#include <utility>

#include "support/Numbers.h"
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

EntityAttr Attr(uint16_t color, uint8_t style, uint16_t layer, uint16_t layerGroup, uint16_t width,
                uint32_t group, uint16_t flags) {
    EntityAttr a;
    a.lGroup = group;
    a.nPenStyle = style;
    a.nPenColor = color;
    a.nPenWidth = width;
    a.nLayer = layer;
    a.nGLayer = layerGroup;
    a.sFlg = flags;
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

ArcEntity Arc(double x, double y, double radius, double startAngle, double sweep, double tilt,
              double flatness, bool full, const EntityAttr& a) {
    ArcEntity e;
    e.att = a;
    e.start_x = x;
    e.start_y = y;
    e.dHankei = radius;
    e.radKaishiKaku = startAngle;
    e.radEnkoKaku = sweep;
    e.radKatamukiKaku = tilt;
    e.dHenpeiRitsu = flatness;
    e.bZenEnFlg = full ? 1 : 0;
    return e;
}

PointEntity Point(double x, double y, const EntityAttr& a, uint32_t temporary, double scale, uint32_t code,
                  double rotation) {
    PointEntity e;
    e.att = a;
    e.start_x = x;
    e.start_y = y;
    e.bKariten = temporary;
    e.nCode = code;
    e.radKaitenKaku = rotation;
    e.dBairitsu = scale;
    return e;
}

TextEntity Text(double x1, double y1, double x2, double y2, std::u16string str, const TextLook& look,
                const EntityAttr& a) {
    TextEntity e;
    e.att = a;
    e.start_x = x1;
    e.start_y = y1;
    e.end_x = x2;
    e.end_y = y2;
    e.nMojiShu = look.style;
    e.dSizeX = look.sizeX;
    e.dSizeY = look.sizeY;
    e.dKankaku = look.spacing;
    e.degKakudo = look.angle;
    e.strFontName = look.font;
    e.str = std::move(str);
    return e;
}

SolidEntity Solid(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                  const EntityAttr& a, uint32_t rgb) {
    SolidEntity e;
    e.att = a;
    e.start_x = x1;
    e.start_y = y1;
    e.end_x = x2;
    e.end_y = y2;
    e.DPoint2_x = x3;
    e.DPoint2_y = y3;
    e.DPoint3_x = x4;
    e.DPoint3_y = y4;
    e.Color = rgb;
    return e;
}

BlockInsert Insert(uint32_t number, double x, double y, double scaleX, double scaleY, double rotation,
                   const EntityAttr& a) {
    BlockInsert e;
    e.att = a;
    e.DPKijunTen_x = x;
    e.DPKijunTen_y = y;
    e.dBairitsuX = scaleX;
    e.dBairitsuY = scaleY;
    e.radKaitenKaku = rotation;
    e.nNumber = number;
    return e;
}

void NewDrawing(Drawing& d, int32_t version, std::u16string memo, int32_t textBackground, double scale,
                int32_t textColours) {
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
        d.layerGroups[g].aStrGLayName = u"グループ" + IntToDecStr(g);
    }
    for (int i = 0; i < kMojiTypeCount; ++i) d.textStyles[i] = {2.0 + i, 2.0 + i, 0.0, 1 + i % textColours};
}

}  // namespace morvane::build
