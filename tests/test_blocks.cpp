// The block definition section and the block tree: which definitions are
// reached, how they are renumbered and saved, the placement of every instance,
// and drawings that nest without end or beyond the bound.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "jww/EntityList.h"
#include "tests/EntityFixture.h"
#include "tests/ParamNames.h"

using namespace morvane;
using namespace morvane::fixture;

namespace {

// ---- Saving reached definitions -------------------------------------------------

TEST(BlockSection, OnlyReachedDefinitionsAreSavedAndRenumbered) {
    // The drawing inserts block 12; definition 12 inserts block 5 and a
    // number that no definition has.
    Section s(700);
    s.Count(1).Add(Block(12, 50, 60));
    // Definitions 5, 9 and 12 follow in that file order. The reached ones are renumbered in file
    // order, not in the order the tree reaches them, so 5 becomes 0 and 12 becomes 1.
    s.Count(3);
    s.Def(5, 1, u"five").Add(Line(0, 0, 1, 0));
    s.Def(9, 1, u"nine").Add(Enko(0, 0, 1));
    s.Def(12, 2, u"twelve").Add(Block(5, 3, 4)).Add(Block(404));
    Drawing doc;
    LoadSections(doc, 700, s.bytes);

    // Every definition is loaded, reached or not. Header n2 keeps the loaded count of 3, while the
    // saved count is only the reached ones.
    ASSERT_EQ(doc.blockDefs.size(), 3u);
    EXPECT_EQ(doc.header.n2, 3);
    // ref_flag marks a reached definition and ref_no is its saved number. Index 0 (number 5) gets
    // 0, index 2 (number 12) gets 1, and unreached index 1 keeps -1.
    EXPECT_TRUE(doc.blockDefs[0].ref_flag);
    EXPECT_EQ(doc.blockDefs[0].ref_no, 0);
    EXPECT_FALSE(doc.blockDefs[1].ref_flag);
    EXPECT_EQ(doc.blockDefs[1].ref_no, -1);
    EXPECT_EQ(doc.blockDefs[2].ref_no, 1);
    EXPECT_EQ(doc.reachedBlockDefCount, 2);
    // SavedBlockNumber turns a number as loaded into the number written on save: 12 becomes 1 and
    // 5 becomes 0.
    EXPECT_EQ(doc.SavedBlockNumber(12), 1u);
    EXPECT_EQ(doc.SavedBlockNumber(5), 0u);
    EXPECT_EQ(doc.SavedBlockNumber(9), 9u);  // unreached: its own number
    // A number no definition has stays without one: it takes the number
    // after the saved definitions, not that of definition 0.
    EXPECT_EQ(doc.SavedBlockNumber(404), 2u);

    // Here the top insert becomes 1, the definition count falls to 2 and definition 9 is dropped.
    // The insert of 404 inside definition 12 is written as 2.
    Section expected(700);
    expected.Count(1).Add(Block(1, 50, 60));
    expected.Count(2);
    expected.Def(0, 1, u"five").Add(Line(0, 0, 1, 0));
    expected.Def(1, 2, u"twelve").Add(Block(0, 3, 4)).Add(Block(2));
    EXPECT_EQ(SaveSections(doc, 700), expected.bytes);
}

TEST(BlockSection, OnlyTheFirstDefinitionOfANumberIsReached) {
    Section s(700);
    // Both definitions carry number 3. The top insert resolves to the first in file order, so the
    // second is neither flagged nor saved.
    s.Count(1).Add(Block(3));
    s.Count(2).Def(3, 1, u"first").Add(Line(0, 0, 1, 1)).Def(3, 1, u"second").Add(Enko(0, 0, 2));
    Drawing doc;
    LoadSections(doc, 700, s.bytes);
    EXPECT_TRUE(doc.blockDefs[0].ref_flag);
    EXPECT_FALSE(doc.blockDefs[1].ref_flag);
    // One node for the one top insert. defno is the index of the definition it resolved to, and
    // the node takes that definition's name.
    ASSERT_EQ(doc.blockTree.size(), 1u);
    EXPECT_EQ(doc.blockTree[0].defno, 0);
    EXPECT_EQ(doc.blockTree[0].name, u"first");

    // The save writes a definition count of 1 and only the first body, renumbered to 0.
    Section expected(700);
    expected.Count(1).Add(Block(0));
    expected.Count(1).Def(0, 1, u"first").Add(Line(0, 0, 1, 1));
    EXPECT_EQ(SaveSections(doc, 700), expected.bytes);
}

TEST(BlockSection, DrawingWithoutInsertsSavesNoDefinition) {
    Section s(700);
    s.Count(1).Add(Line(0, 0, 1, 1));
    // The definition exists but nothing inserts it, so the save writes a count of 0 and no
    // definition follows.
    s.Count(1).Def(0, 1).Add(Line(0, 0, 2, 2));
    Drawing doc;
    LoadSections(doc, 700, s.bytes);
    EXPECT_EQ(doc.reachedBlockDefCount, 0);
    Section expected(700);
    expected.Count(1).Add(Line(0, 0, 1, 1)).Count(0);
    EXPECT_EQ(SaveSections(doc, 700), expected.bytes);
}

class DefinitionFixedPart : public ::testing::TestWithParam<int32_t> {};

TEST_P(DefinitionFixedPart, FieldsAndTheDtimeExtension) {
    // A dtime with its top bit set brings 8 more bytes and becomes the
    // definition's 1-based position; it is saved without the extra bytes.
    const int32_t ver = GetParam();
    // The pen width field is only present from kVerAttrWidth on. Below it the expected load is 0,
    // so the same attribute values serve both versions run by this suite.
    const EntityAttr a = Attr(2, 3, ver >= kVerAttrWidth ? 9 : 0, 4, 5, 6, 7);
    Section s(ver);
    s.Count(2).Add(Block(1)).Add(Block(2));
    // The first definition gives dtime 7 and a last argument of 1, which loads as bRefferd. The
    // second gives a dtime with the top bit set, so it loads as 2, its 1-based position.
    s.Count(2).Def(1, 0, u"a", a, 7, 1).Def(2, 1, u"b", a, 0x80000005).Add(Line(1, 1, 2, 2));
    Drawing doc;
    LoadSections(doc, ver, s.bytes);

    ASSERT_EQ(doc.blockDefs.size(), 2u);
    const BlockDef& d = doc.blockDefs[0];
    // Unary plus turns each field into a plain value, so EXPECT_EQ, which takes references, is
    // never handed a packed member or bit-field.
    EXPECT_EQ(+d.att.lGroup, 6u);
    EXPECT_EQ(+d.att.nPenColor, 3);
    EXPECT_EQ(+d.att.nPenWidth, ver >= kVerAttrWidth ? 9 : 0);
    EXPECT_EQ(+d.att.sFlg, 7);
    EXPECT_EQ(+d.nNumber, 1u);
    EXPECT_EQ(+d.bRefferd, 1u);
    EXPECT_EQ(+d.dtime, 7u);
    EXPECT_EQ(+doc.blockDefs[1].dtime, 2u);
    EXPECT_EQ(doc.blockDefs[1].mLine.size(), 1u);

    Section expected(ver);
    expected.Count(2).Add(Block(0)).Add(Block(1));
    expected.Count(2).Def(0, 0, u"a", a, 7, 1).Def(1, 1, u"b", a, 2).Add(Line(1, 1, 2, 2));
    EXPECT_EQ(SaveSections(doc, ver), expected.bytes);
}

INSTANTIATE_TEST_SUITE_P(Versions, DefinitionFixedPart, ::testing::Values(300, 700), testnames::ByVersion());

// The drawing is built by hand rather than loaded, and BuildBlockTree marks both definitions
// reached so that the save writes them.
TEST(BlockSection, NamesAreCleanedOnSave) {
    Drawing doc;
    doc.header.jwVer = 700;
    doc.blockInserts = {Block(1), Block(2)};
    doc.drawOrder = {{kKindBlock, 0}, {kKindBlock, 1}};
    doc.header.n1 = 2;
    doc.blockDefs.resize(2);
    doc.blockDefs[0].nNumber = 1;
    doc.blockDefs[0].strName = u"";
    doc.blockDefs[1].nNumber = 2;
    doc.blockDefs[1].strName = u"\x01\x02";
    doc.header.n2 = 2;
    doc.BuildBlockTree();

    Section expected(700);
    expected.Count(2).Add(Block(0)).Add(Block(1));
    // An empty name stays empty, while a name of two control characters is written as a single
    // space. The attribute is all zero because the definitions were default-made.
    expected.Count(2).Def(0, 0, u"", Attr(0, 0)).Def(1, 0, u" ", Attr(0, 0));
    EXPECT_EQ(SaveSections(doc, 700), expected.bytes);
}

TEST(BlockSection, DamagedSectionsFailWithTheirOffset) {
    // Each row is an entity section with no object, then the block section.
    const std::vector<uint8_t> body(47, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t offset;
    };
    std::vector<Case> cases;
    {
        Section s(700);
        // The empty entity section takes 2 bytes, so the block section starts at offset 2. Two
        // 0xFF bytes are followed by a 32-bit little-endian count, here 65535. The failure is
        // reported at the count, ahead of the two valid definitions.
        s.Count(0).Raw({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}).Def(0, 0).Def(1, 0);
        cases.push_back({"definition count 65535", s.bytes, 2});
    }
    {
        Section s(700);
        s.Count(0).Raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).Def(0, 0).Def(1, 0);
        cases.push_back({"definition count 0xFFFFFFFF", s.bytes, 2});
    }
    {
        // 100,000 definitions would fit the bytes that follow, but the first
        // is already broken (its class name would be 65,535 bytes long).
        const std::vector<uint8_t> garbage(100000 * 32, 0xFF);
        // The count bytes give 100,000 in little-endian order. Here the error falls after the six
        // count bytes, where the first definition starts.
        Section s(700);
        s.Count(0).Raw({0xFF, 0xFF, 0xA0, 0x86, 0x01, 0x00}).Put(garbage.data(), garbage.size());
        cases.push_back({"definition count the bytes do not bear out", s.bytes, 2 + 6});
    }
    {
        Section s(700);
        // One definition whose own object count is 65535 while only one line follows. The expected
        // offsets add up the byte sizes of the parts the fixture writes before the failing field.
        s.Count(0).Count(1).Def(0, 65535).Add(Line(0, 0, 1, 1));
        cases.push_back({"nested count 65535", s.bytes, 2 + 2 + 15 + 27 + 2});
    }
    {
        Section s(700);
        // The count promises two definitions but only a tag follows the first, so the failure sits
        // at the very end of the bytes.
        s.Count(0).Count(2).Def(0, 2).Add(Line(0, 0, 1, 1)).Add(Line(0, 0, 1, 1)).Tag(kKindBlockDef);
        cases.push_back({"second definition cut after its tag", s.bytes, s.bytes.size()});
    }
    {
        Section s(700);
        // A CDataList object is refused inside a definition body. The next case checks the same
        // refusal when the class is named by reference instead of by a new class record.
        s.Count(0).Count(1).Def(0, 1).NewClass("CDataList").Put(body.data(), body.size());
        cases.push_back({"CDataList inside a definition", s.bytes, 2 + 2 + 15 + 27 + 4});
    }
    {
        Section s(700);
        s.Count(0).Count(1).Def(0, 1).Raw({0x01, 0x80}).Put(body.data(), body.size());
        cases.push_back({"reference to CDataList inside a definition", s.bytes, 2 + 2 + 15 + 27 + 4});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawing doc;
        doc.header.jwVer = 700;
        ByteReader r(c.bytes);
        ClassMap map;
        // The entity section is read into the same reader and ClassMap first, leaving r at the
        // start of the block section.
        doc.ReadEntitySection(r, map);
        try {
            doc.ReadBlockDefSection(r, map);
            ADD_FAILURE() << "loaded";
        } catch (const FormatError& e) {
            // Every case fails with the same message, so the offset tells them apart; detail is
            // printed on a mismatch.
            EXPECT_STREQ(e.what(), kFileIoError);
            EXPECT_EQ(e.offset, c.offset) << e.detail;
        }
        // Records are only made for definitions actually begun.
        EXPECT_LE(doc.blockDefs.capacity(), 2u);
    }
}

// A file cut inside the last object of the last definition loads with the
// rest of that body zero, however many of its bytes survived: a short read
// counts as failed only when it delivers nothing.
TEST(BlockSection, LastObjectCutShortLoadsWhateverIsLeftOfIt) {
    Section s(700);
    s.Count(1).Add(Block(0));
    s.Count(1).Def(0, 1, u"cut").Add(Line(0, 0, 1, 1));
    // The line's body is the last 47 bytes of the section. Each cut keeps only the first kept
    // bytes of it, from 46 down to 1.
    const size_t bodyAt = s.bytes.size() - 47;
    for (size_t kept : {46u, 42u, 27u, 17u, 7u, 1u}) {
        SCOPED_TRACE(kept);
        const std::vector<uint8_t> cut(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(bodyAt + kept));
        Drawing doc;
        doc.header.jwVer = 700;
        ByteReader r(cut);
        ClassMap map;
        doc.ReadEntitySection(r, map);
        EXPECT_NO_THROW(doc.ReadBlockDefSection(r, map));
        ASSERT_EQ(doc.blockDefs.size(), 1u);
        // Even with one byte of its body left, the line is still added to the definition.
        EXPECT_EQ(doc.blockDefs[0].mLine.size(), 1u);
    }
}

// Both forms of the lookup: numbers as drawings give them (dense) and numbers
// spread over the whole range (sorted); the first definition of a number wins.
TEST(BlockSection, FirstDefinitionOfANumberIsFoundDenseOrSparse) {
    // A step of 1 keeps numbers 0 to 49 dense. A step of 42043 spreads them up to 49 × 42043 =
    // 2,060,107, and UINT32_MAX is added at the top of the range.
    for (const uint32_t step : {1u, 42043u}) {
        SCOPED_TRACE(step);
        entitylist::FirstByNumber table;
        // i and i + 50 share a number, and the first Add (value i, below 50) must win, so Find(n *
        // step) yields n.
        for (uint32_t i = 0; i < 100; ++i) table.Add(i % 50 * step, i);  // every number twice
        if (step > 1) table.Add(UINT32_MAX, 7);
        // Seal comes after every Add and before any Find.
        table.Seal();
        for (uint32_t n = 0; n < 50; ++n) {
            const uint32_t* v = table.Find(n * step);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(*v, n);
        }
        EXPECT_EQ(table.Find(50 * step), nullptr);
        // 50 * step is just past the last number; 1000 (dense) and 1 (sparse) fall in gaps between
        // stored numbers.
        EXPECT_EQ(table.Find(step == 1 ? 1000 : 1), nullptr);
        if (step > 1) {
            ASSERT_NE(table.Find(UINT32_MAX), nullptr);
            EXPECT_EQ(*table.Find(UINT32_MAX), 7u);
        } else {
            EXPECT_EQ(table.Find(UINT32_MAX), nullptr);
        }
    }
}

// ---- The block tree -------------------------------------------------------------------

BlockDef Definition(uint32_t number, std::vector<BlockInsert> inserts, std::u16string name = u"") {
    // The draw list mNo names each insert in order. The pen colour is number % 9 + 1, so number 3
    // gets colour 4 and nodes can be matched to their definition by attribute.
    BlockDef d;
    d.nNumber = number;
    d.att = Attr(1, static_cast<uint16_t>(number % 9 + 1));
    d.strName = std::move(name);
    d.mBlock = std::move(inserts);
    for (size_t i = 0; i < d.mBlock.size(); ++i) d.mNo.push_back({kKindBlock, static_cast<int32_t>(i)});
    return d;
}

void SetDrawing(Drawing& doc, std::vector<BlockInsert> inserts, std::vector<BlockDef> defs) {
    // Reset first, then every top insert goes into the draw order with n1 and n2 set to the
    // counts. The tree is not built; callers run BuildBlockTree.
    doc.Reset();
    doc.header.jwVer = 700;
    doc.blockInserts = std::move(inserts);
    for (size_t i = 0; i < doc.blockInserts.size(); ++i) doc.drawOrder.push_back({kKindBlock, static_cast<int32_t>(i)});
    doc.header.n1 = static_cast<int32_t>(doc.blockInserts.size());
    doc.blockDefs = std::move(defs);
    doc.header.n2 = static_cast<int32_t>(doc.blockDefs.size());
}

TEST(BlockTree, NodesCarryTheMapFromDefinitionToDrawing) {
    const double pi = std::numbers::pi;
    Drawing doc;
    // Block arguments are number, x, y, x scale, y scale and angle. The top node holds the
    // insert's matrix: r1 = cos·2, r2 = −sin·3 = −3, r3 = sin·2 = 2, r4 = cos·3.
    SetDrawing(doc, {Block(1, 10, 20, 2, 3, pi / 2)},
               {Definition(1, {Block(2, 1, 0)}, u"one"), Definition(2, {Block(3, 0, 1, 0.5, 0.5, pi / 2)}),
                Definition(3, {})});
    doc.BuildBlockTree();
    ASSERT_EQ(doc.blockTree.size(), 3u);
    const BlockTreeNode& top = doc.blockTree[0];
    EXPECT_EQ(top.level, 0);
    EXPECT_EQ(top.parent, -1);
    EXPECT_EQ(top.name, u"one");
    EXPECT_EQ(top.x, 10.0);
    // cos(π/2) is not exactly zero in double, so the expected values use std::cos rather than 0.
    EXPECT_EQ(top.r1, std::cos(pi / 2) * 2);
    EXPECT_EQ(top.r2, -3.0);
    EXPECT_EQ(top.r3, 2.0);
    EXPECT_EQ(top.r4, std::cos(pi / 2) * 3);

    // The point (1, 0) of definition 1 lies at (10 + r1, 22).
    const BlockTreeNode& one = doc.blockTree[1];
    // The node for definition 1's insert of 2 at (1, 0) lies at x = 10 + r1·1 + r2·0 and y = 20 +
    // r3·1 + r4·0 = 22.
    EXPECT_EQ(one.level, 1);
    EXPECT_EQ(one.parent, 0);
    EXPECT_EQ(one.defno, 1);
    // The node carries a bitwise copy of its definition's attribute.
    EXPECT_TRUE(std::memcmp(&one.att, &doc.blockDefs[0].att, sizeof one.att) == 0);
    EXPECT_EQ(one.x, 10 + top.r1);
    EXPECT_EQ(one.y, 22.0);

    const BlockTreeNode& two = doc.blockTree[2];
    EXPECT_EQ(two.level, 2);
    EXPECT_EQ(two.parent, 1);
    // no is the inserted block number. The insert at (0, 1) moves by the parent's second column: x
    // = one.x + one.r2 and y = one.y + one.r4.
    EXPECT_EQ(two.no, 3u);
    EXPECT_EQ(two.x, one.x + one.r2);
    EXPECT_EQ(two.y, one.y + one.r4);
    const double c = std::cos(pi / 2) * 0.5, s = std::sin(pi / 2) * 0.5;
    // The child matrix is the parent's times the insert's. With c = cos·0.5 and s = sin·0.5, the
    // insert's matrix has m11 = c, m12 = −s, m21 = s and m22 = c.
    EXPECT_EQ(two.r1, one.r1 * c + one.r2 * s);
    EXPECT_EQ(two.r2, one.r1 * -s + one.r2 * c);
    EXPECT_EQ(two.r3, one.r3 * c + one.r4 * s);
    EXPECT_EQ(two.r4, one.r3 * -s + one.r4 * c);
}

// A definition placed twice, with inserts of its own that each turn and
// scale differently: every node gets its own insert's map after its parent's.
TEST(BlockTree, EveryInsertOfAPlacedDefinitionKeepsItsOwnMap) {
    const double pi = std::numbers::pi;
    Drawing doc;
    // Two top instances of definition 1, which holds three inserts of the empty definition 2, give
    // 2 + 2 × 3 = 8 nodes.
    SetDrawing(doc, {Block(1, 0, 0, 1, 1, pi / 6), Block(1, 5, 5, 2, 2, -pi / 3)},
               {Definition(1, {Block(2, 1, 0, 1, 1, pi / 2), Block(2, 0, 1, 3, 0.5, pi / 4), Block(2, 2, 2, 1, 2, 0)}),
                Definition(2, {})});
    doc.BuildBlockTree();
    ASSERT_EQ(doc.blockTree.size(), 8u);
    const BlockInsert* inserts = doc.blockDefs[0].mBlock.data();
    int checked = 0;
    for (const BlockTreeNode& n : doc.blockTree) {
        if (n.level != 1) continue;
        const BlockTreeNode& p = doc.blockTree[static_cast<size_t>(n.parent)];
        // Children of a node follow in the order of the definition's inserts.
        const int c = static_cast<int>(&n - &doc.blockTree[0]) - 2 - 3 * n.parent;
        // Breadth first, nodes 0 and 1 are the top inserts, node 0's children are at 2 to 4 and
        // node 1's at 5 to 7. For index 6 under parent 1, c = 6 − 2 − 3 = 1.
        ASSERT_GE(c, 0);
        ASSERT_LT(c, 3);
        const BlockInsert& b = inserts[c];
        const double cs = std::cos(b.radKaitenKaku), sn = std::sin(b.radKaitenKaku);
        const double m11 = cs * b.dBairitsuX, m12 = -sn * b.dBairitsuY, m21 = sn * b.dBairitsuX, m22 = cs * b.dBairitsuY;
        SCOPED_TRACE("insert " + std::to_string(c) + " under node " + std::to_string(n.parent));
        EXPECT_EQ(n.r1, p.r1 * m11 + p.r2 * m21);
        EXPECT_EQ(n.r2, p.r1 * m12 + p.r2 * m22);
        EXPECT_EQ(n.r3, p.r3 * m11 + p.r4 * m21);
        EXPECT_EQ(n.r4, p.r3 * m12 + p.r4 * m22);
        // Only x is checked; the insert point moves through the parent's matrix from the parent's
        // origin.
        EXPECT_EQ(n.x, p.x + p.r1 * b.DPKijunTen_x + p.r2 * b.DPKijunTen_y);
        ++checked;
    }
    EXPECT_EQ(checked, 6);
}

struct ShapeCase {
    const char* name;
    std::vector<uint32_t> top;
    // nodes lists the expected tree in breadth-first order as (parent index, inserted number).
    // reached is the expected reachedBlockDefCount.
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> defs;  // number, inserted numbers
    std::vector<std::pair<int32_t, uint32_t>> nodes;                // parent, number
    int32_t reached;
};

class TreeShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(TreeShape, BreadthFirstWithCyclesCut) {
    const ShapeCase& c = GetParam();
    std::vector<BlockInsert> top;
    for (uint32_t n : c.top) top.push_back(Block(n));
    std::vector<BlockDef> defs;
    for (const auto& [number, inserted] : c.defs) {
        std::vector<BlockInsert> inserts;
        for (uint32_t n : inserted) inserts.push_back(Block(n));
        defs.push_back(Definition(number, inserts));
    }
    Drawing doc;
    SetDrawing(doc, top, defs);
    doc.BuildBlockTree();
    ASSERT_EQ(doc.blockTree.size(), c.nodes.size());
    ASSERT_EQ(doc.blockTree.size(), c.nodes.size());
    for (size_t i = 0; i < c.nodes.size(); ++i) {
        const BlockTreeNode& n = doc.blockTree[i];
        EXPECT_EQ(n.parent, c.nodes[i].first) << "node " << i;
        EXPECT_EQ(n.no, c.nodes[i].second) << "node " << i;
        // A top node has level 0 and every other node is one level below its parent.
        EXPECT_EQ(n.level, n.parent < 0 ? 0 : doc.blockTree[n.parent].level + 1) << "node " << i;
    }
    EXPECT_EQ(doc.reachedBlockDefCount, c.reached);
    // What the tree reaches is what is saved, and the save reads back whole.
    Drawing back;
    // Saving writes only the reached definitions, and loading that save rebuilds a tree of the
    // same size.
    LoadSections(back, 700, SaveSections(doc, 700));
    EXPECT_EQ(static_cast<int32_t>(back.blockDefs.size()), c.reached);
    EXPECT_EQ(back.blockTree.size(), doc.blockTree.size());
}

// Each instance expands its definition anew. A node whose number already appears among its
// ancestors, or that names no definition, stays in the tree but gets no children; in the last case
// 2 under 2 and 1 under 2 stop there, while 3 is still added.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TreeShape,
    ::testing::Values(
        ShapeCase{"two levels", {1, 1}, {{1, {2}}, {2, {3}}, {3, {}}},
                  {{-1, 1}, {-1, 1}, {0, 2}, {1, 2}, {2, 3}, {3, 3}}, 3},
        ShapeCase{"unknown number gets no children", {7, 1}, {{1, {8}}}, {{-1, 7}, {-1, 1}, {1, 8}}, 1},
        ShapeCase{"unreached definition", {1}, {{2, {1}}, {1, {}}}, {{-1, 1}}, 1},
        ShapeCase{"shared definition on two branches", {1}, {{1, {2, 3}}, {2, {3}}, {3, {}}},
                  {{-1, 1}, {0, 2}, {0, 3}, {1, 3}}, 3},
        ShapeCase{"inserts itself", {1}, {{1, {1}}}, {{-1, 1}, {0, 1}}, 1},
        ShapeCase{"inserts itself beside another", {1}, {{1, {1, 2}}, {2, {}}}, {{-1, 1}, {0, 1}, {0, 2}}, 2},
        ShapeCase{"through another", {1}, {{1, {2}}, {2, {1}}}, {{-1, 1}, {0, 2}, {1, 1}}, 2},
        ShapeCase{"cycle entered midway", {1}, {{1, {2}}, {2, {3}}, {3, {2}}}, {{-1, 1}, {0, 2}, {1, 3}, {2, 2}}, 3},
        ShapeCase{"cycle and a way out", {1}, {{1, {2}}, {2, {2, 1, 3}}, {3, {}}},
                  {{-1, 1}, {0, 2}, {1, 2}, {1, 1}, {1, 3}}, 3}),
    testnames::ByName());

TEST(BlockTree, NestingPastTheBoundFailsAndLeavesNoTree) {
    // 3000 instances of a definition holding 3000 inserts: 9 million nodes.
    // With a cycle beside it the tree cannot be counted beforehand and fails
    // while it grows.
    for (bool cycle : {false, true}) {
        SCOPED_TRACE(cycle ? "with a cycle" : "without cycles");
        // Without the cycle the tree would hold 1 + 3000 + 9,000,000 nodes. With it, definition 1
        // also inserts itself.
        std::vector<BlockInsert> many2(3000, Block(2)), many3(3000, Block(3));
        if (cycle) many2.push_back(Block(1));
        Drawing doc;
        SetDrawing(doc, {Block(1)}, {Definition(1, many2), Definition(2, many3), Definition(3, {})});
        // The reach count is set beforehand to show that a failure clears it back to 0.
        doc.reachedBlockDefCount = 5;
        try {
            doc.BuildBlockTree();
            ADD_FAILURE() << "built";
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), kFileIoError);
            EXPECT_NE(e.detail.find(std::to_string(kMaxBlockTreeNodes)), std::string::npos) << e.detail;
        }
        // After the failure no partial tree remains, and every definition has its reach mark
        // cleared.
        EXPECT_TRUE(doc.blockTree.empty());
        EXPECT_EQ(doc.blockTree.size(), 0u);
        EXPECT_EQ(doc.reachedBlockDefCount, 0);
        for (const BlockDef& d : doc.blockDefs) {
            EXPECT_FALSE(d.ref_flag);
            EXPECT_EQ(d.ref_no, -1);
        }
    }
}

}  // namespace
