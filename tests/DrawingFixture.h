// A drawing filled by code, for whole-file tests: every header field and
// table entry holds a value of its own, every entity class stands at the top
// level and inside block definitions nested two deep (plus one definition
// that nothing reaches but that the file holds), texts are Japanese, and two
// texts refer to bound images. Saved with Save at any version it gives the fixture file of that
// version.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "jww/Drawing.h"
#include "support/Numbers.h"
#include "testing/DrawingBuilder.h"
#include "tests/DocCompare.h"

namespace morvane::fixture {

// Sizes the nine tables as the header reader does; entries stay zero.
inline void SizeTables(Drawing& d) { d.SizeTables(); }

// Values that no two fields share and that every double holds exactly.
struct Seed {
    int32_t n = 1;
    int32_t Int() { return n++ * 7; }
    double Real() { return n++ * 0.5 + 0.25; }
};

std::u16string Num(int i);

void FillHeader(Drawing& d, Seed& s);
void FillTables(Drawing& d, Seed& s);

EntityAttr Attr(uint8_t style, uint16_t color, Seed& s);
LineEntity Line(uint8_t style, uint16_t color, Seed& s);
// `topLevel`: a point without its optional fields loads with scale 1 at the
// top level and 0 inside definitions and dimensions.
PointEntity Point(bool withCode, bool topLevel, Seed& s);
TextEntity Text(std::u16string str, Seed& s);

// Appending to the drawing's lists or a definition's, with the order entry:
// the drawing builder's, named by class.
#define MV_ADDER(Name, Rec)                                                \
    inline void Name(Drawing& d, Rec e) { build::Add(d, std::move(e)); } \
    inline void Name(BlockDef& b, Rec e) { build::Add(b, std::move(e)); }
MV_ADDER(AddLine, LineEntity)
MV_ADDER(AddEnko, ArcEntity)
MV_ADDER(AddTen, PointEntity)
MV_ADDER(AddMoji, TextEntity)
MV_ADDER(AddSunpo, DimensionEntity)
MV_ADDER(AddSolid, SolidEntity)
MV_ADDER(AddBlock, BlockInsert)
#undef MV_ADDER

// One entity of every class, into a drawing or a definition.
void AddEveryClass(Drawing& t, bool topLevel, const std::u16string& imageRef, Seed& s);
void AddEveryClass(BlockDef& t, bool topLevel, const std::u16string& imageRef, Seed& s);

BlockInsert Insert(uint32_t number, Seed& s);
BlockDef Definition(uint32_t number, std::u16string name, Seed& s);
inline void AddDefinition(Drawing& d, BlockDef b) { build::AddDefinition(d, std::move(b)); }

// The whole fixture. `unicodeText` adds a text that Shift_JIS cannot hold
// (save it with the UTF-16 option). Images: "photo.jpg.gz" is referenced at
// the top level, "map.png" inside a definition, "unused.png" by nothing; the
// caller puts their files into imageFolder.
void Build(Drawing& d, bool unicodeText);

}  // namespace morvane::fixture
