#include "tests/DrawingFixture.h"

#include <utility>

#include "support/Numbers.h"

namespace morvane::fixture {

std::u16string Num(int i) { return IntToDecStr(i); }

void FillHeader(Drawing& d, Seed& s) {
    DrawingHeader& h = d.header;
#define MV_FILL(f) h.f = s.Int();
    MORVANE_HEADER_INTS(MV_FILL)
#undef MV_FILL
#define MV_FILL(f) h.f = s.Real();
    MORVANE_HEADER_DOUBLES(MV_FILL)
#undef MV_FILL
#define MV_FILL(f, n) \
    for (int i = 0; i < (n); ++i) h.f[i] = static_cast<decltype(+h.f[0])>(s.Real() * 2);
    MORVANE_HEADER_ARRAYS(MV_FILL)
#undef MV_FILL
    h.jwVer = kMaxVersion;  // as if loaded from a version-700 file
    h.strMemo = u"上の行\r\n下の行\r\n三行目";
    h.nMaxDrawWid = -450;  // widths in 1/100 mm
    h.bSenHaba100 = true;
    h.nMaxDrawWidBak = -50;
    h.nPrtDispOnlyNonDraw = 3;
    h.nPrtDpi = 2;
    h.dMojiSizeX = 2.5;
    h.dMojiSizeY = 3.5;
}

void FillTables(Drawing& d, Seed& s) {
    SizeTables(d);
    // Braced lists take their seed values left to right, in field order.
    for (int g = 0; g < kLayerGroupCount; ++g)
        d.layerGroups[g] = {s.Int(), s.Int(), s.Real(), s.Int(), g % 5 == 0 ? u"" : u"グループ" + Num(g)};
    for (int l = 0; l < kLayerCount; ++l) d.layers[l] = {s.Int(), s.Int(), l % 7 == 0 ? u"" : u"壁・柱 " + Num(l)};
    for (int i = 0; i < kColorCount; ++i)
        d.pens[i] = {0x010203 * (i + 1), 1 + i, i == 0 ? 0xFFFFFF : 0x030201 * (i + 1), 1 + i * 40, 0.5 + i * 0.75};
    for (auto& e : d.lineTypes) e = {s.Int(), s.Int(), s.Int(), s.Int()};
    for (auto& e : d.randomLineTypes) e = {s.Int(), s.Int(), s.Int(), s.Int(), s.Int()};
    for (auto& e : d.extraLineTypes) e = {s.Int(), s.Int(), s.Int(), s.Int()};
    for (int i = 0; i < kColorExCount; ++i) {
        const int32_t screen = (i * 0x10101) & 0xFFFFFF;
        d.sxfColours[i] = {screen, s.Int(), i % 3 == 0 ? u"Color_" + Num(i) : u"色" + Num(i),
                           i <= 16 ? i * 0x20202 : screen, s.Int(), s.Real()};
    }
    for (int i = 0; i < kLineTypeExCount; ++i) {
        auto& e = d.sxfLineTypes[i];
        e = {s.Int(), s.Int(), s.Int(), s.Int(), u"線種" + Num(i), 2 * (1 + i % 4)};
        for (double& p : e.aadUDLTypePitch) p = s.Real();
    }
    for (auto& e : d.textStyles) e = {s.Real(), s.Real(), s.Real(), s.Int()};
}

// Seed values are drawn into locals, one statement each, in field order:
// argument order is unspecified and the values must not move.
EntityAttr Attr(uint8_t style, uint16_t color, Seed& s) {
    const auto group = static_cast<uint32_t>(s.Int());
    const auto width = static_cast<uint16_t>(s.n % 300 + 1);
    const auto layer = static_cast<uint16_t>(s.n % 16);
    const auto layerGroup = static_cast<uint16_t>((s.n + 5) % 16);
    const auto flags = static_cast<uint16_t>(s.Int());
    return build::Attr(color, style, layer, layerGroup, width, group, flags);
}

LineEntity Line(uint8_t style, uint16_t color, Seed& s) {
    const EntityAttr a = Attr(style, color, s);
    const double x1 = s.Real();
    const double y1 = -s.Real();
    const double x2 = s.Real();
    const double y2 = s.Real();
    return build::Line(x1, y1, x2, y2, a);
}

// `topLevel`: a point without its optional fields loads with scale 1 at the
// top level and 0 inside definitions and dimensions.
PointEntity Point(bool withCode, bool topLevel, Seed& s) {
    const EntityAttr a = Attr(withCode ? 100 : 1, 2, s);
    const double x = s.Real();
    const double y = s.Real();
    if (withCode) return build::Point(x, y, a, 0, 2.0, 7, 0.5);
    return build::Point(x, y, a, 1, topLevel ? 1.0 : 0.0);
}

TextEntity Text(std::u16string str, Seed& s) {
    const EntityAttr a = Attr(static_cast<uint8_t>(1 + s.n % 9), 5, s);
    double c[4];
    for (double& v : c) v = s.Real();
    return build::Text(c[0], c[1], c[2], c[3], std::move(str), {3, 2.5, 3.0, 0.25, 30, u"ＭＳ ゴシック"}, a);
}

namespace {

template <class Target>
void AddEveryClassTo(Target& t, bool topLevel, const std::u16string& imageRef, Seed& s) {
    AddLine(t, Line(2, 3, s));
    AddLine(t, Line(33, 105, s));  // extended line type and colour
    const EntityAttr arcAttr = Attr(1, 4, s);
    double centre[3];  // x, y, radius
    for (double& v : centre) v = s.Real();
    const ArcEntity arc = build::Arc(centre[0], centre[1], centre[2], 0.25, 1.5, 0.125, 0.75, false, arcAttr);
    AddEnko(t, arc);
    ArcEntity circle = arc;
    circle.radKaishiKaku = 0;
    circle.radEnkoKaku = 6.283185307179586;
    circle.bZenEnFlg = 1;
    AddEnko(t, circle);
    AddTen(t, Point(false, topLevel, s));
    AddTen(t, Point(true, topLevel, s));
    AddMoji(t, Text(u"日本語の文字 ｶﾀｶﾅ", s));
    AddMoji(t, Text(imageRef, s));
    DimensionEntity dim;
    dim.att = Attr(1, 6, s);
    dim.Sen = Line(1, 6, s);
    dim.Moji = Text(u"1,234.5", s);
    dim.bSxfMode = 1;
    dim.Ho1 = Line(1, 7, s);
    dim.Ho2 = Line(1, 8, s);
    dim.Te1 = Point(false, false, s);
    dim.Te2 = Point(false, false, s);
    dim.Kt1 = Point(false, false, s);
    dim.Kt2 = Point(true, false, s);
    AddSunpo(t, dim);
    const EntityAttr solidAttr = Attr(1, 10, s);  // carries its own colour
    double c[8];
    for (double& v : c) v = s.Real();
    const SolidEntity solid = build::Solid(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], solidAttr, 0x123456);
    AddSolid(t, solid);
    SolidEntity plain = solid;
    plain.att.nPenColor = 4;
    plain.Color = 0;
    AddSolid(t, plain);
}

}  // namespace

void AddEveryClass(Drawing& t, bool topLevel, const std::u16string& imageRef, Seed& s) {
    AddEveryClassTo(t, topLevel, imageRef, s);
}
void AddEveryClass(BlockDef& t, bool topLevel, const std::u16string& imageRef, Seed& s) {
    AddEveryClassTo(t, topLevel, imageRef, s);
}

BlockInsert Insert(uint32_t number, Seed& s) {
    const EntityAttr a = Attr(1, 1, s);
    const double x = s.Real();
    const double y = s.Real();
    return build::Insert(number, x, y, 2, 0.5, 0.5, a);
}

BlockDef Definition(uint32_t number, std::u16string name, Seed& s) {
    BlockDef b;
    b.att = Attr(1, 1, s);
    b.nNumber = number;
    b.bRefferd = 1;
    b.dtime = static_cast<uint32_t>(s.Int());
    b.strName = std::move(name);
    return b;
}

// The whole fixture. `unicodeText` adds a text that Shift_JIS cannot hold
// (save it with the UTF-16 option). Images: "photo.jpg.gz" is referenced at
// the top level, "map.png" inside a definition, "unused.png" by nothing; the
// caller puts their files into imageFolder.
void Build(Drawing& d, bool unicodeText) {
    d.Reset();
    Seed s;
    FillHeader(d, s);
    FillTables(d, s);
    AddEveryClass(d, true, u"^@BM%temp%photo.jpg,100,80,0,0,1,0", s);
    if (unicodeText) AddMoji(d, Text(u"한글 ✓ 😀", s));
    AddBlock(d, Insert(20, s));

    // Definitions in file order 10, 30, 20: the drawing inserts 20, which
    // inserts 10; nothing reaches 30.
    BlockDef inner = Definition(10, u"部品B", s);
    AddLine(inner, Line(1, 2, s));
    AddMoji(inner, Text(u"内側", s));
    BlockDef unused = Definition(30, u"未使用", s);
    AddLine(unused, Line(1, 2, s));
    BlockDef outer = Definition(20, u"部品A", s);
    AddEveryClass(outer, false, u"^@BM%temp%map.png,50,50,0,0,1,0", s);
    AddBlock(outer, Insert(10, s));
    AddDefinition(d, std::move(inner));
    AddDefinition(d, std::move(unused));
    AddDefinition(d, std::move(outer));
    d.BuildBlockTree();
    // Saved drawings hold definitions that nothing reaches too: have the
    // writer keep "未使用" by numbering it with the others.
    for (size_t i = 0; i < d.blockDefs.size(); ++i) {
        d.blockDefs[i].ref_flag = true;
        d.blockDefs[i].ref_no = static_cast<int32_t>(i);
    }
    d.reachedBlockDefCount = static_cast<int32_t>(d.blockDefs.size());
}

}  // namespace morvane::fixture
