// Drawings built by code, for the tests, the benchmarks' generator and the
// sample drawings: entities appended to the drawing or to a block definition
// together with their draw-order entries, block definitions and bound images
// added, and the header's counts of objects and definitions kept in step.
#pragma once

#include <cstdint>
#include <string>

#include "jww/Drawing.h"

namespace morvane::build {

// The header's object count (n1) and definition count (n2), set from the
// draw order and the definitions. Every function here that changes a list of
// the drawing ends with this, so that a drawing built here is consistent.
void SyncCounts(Drawing& d);

// Appends `e` to the list of its class with a draw-order entry naming it.
void Add(Drawing& d, LineEntity e);
void Add(Drawing& d, ArcEntity e);
void Add(Drawing& d, PointEntity e);
void Add(Drawing& d, TextEntity e);
void Add(Drawing& d, DimensionEntity e);
void Add(Drawing& d, SolidEntity e);
void Add(Drawing& d, BlockInsert e);
void Add(BlockDef& b, LineEntity e);
void Add(BlockDef& b, ArcEntity e);
void Add(BlockDef& b, PointEntity e);
void Add(BlockDef& b, TextEntity e);
void Add(BlockDef& b, DimensionEntity e);
void Add(BlockDef& b, SolidEntity e);
void Add(BlockDef& b, BlockInsert e);

// Appends a block definition (its nested entities added already).
void AddDefinition(Drawing& d, BlockDef b);

// Lists a bound image (its file in d.imageFolder is the caller's).
void AddImage(Drawing& d, BoundImage image);

// An attribute: pen colour, pen style, layer, layer group, pen width, group
// and flags; what the caller leaves out is zero (pen style 1).
EntityAttr Attr(uint16_t color, uint8_t style = 1, uint16_t layer = 0, uint16_t layerGroup = 0,
                uint16_t width = 0, uint32_t group = 0, uint16_t flags = 0);

// ---- Entities, every stored field from the arguments ------------------------------

// A line from (x1, y1) to (x2, y2).
LineEntity Line(double x1, double y1, double x2, double y2, const EntityAttr& a);

// An arc about (x, y): angles in radians, `flatness` the ratio of the axes,
// `full` for a whole circle or ellipse.
ArcEntity Arc(double x, double y, double radius, double startAngle, double sweep, double tilt,
              double flatness, bool full, const EntityAttr& a);

// A point; code, rotation and scale are stored only with pen style 100, while
// the scale also says how a point without them loads.
PointEntity Point(double x, double y, const EntityAttr& a, uint32_t temporary, double scale,
                  uint32_t code = 0, double rotation = 0);

// How a text is drawn: its text style (1..10), size, spacing, angle in
// degrees and font.
struct TextLook {
    uint32_t style = 0;
    double sizeX = 0, sizeY = 0, spacing = 0, angle = 0;
    std::u16string font;
};

// A text running from (x1, y1) to (x2, y2).
TextEntity Text(double x1, double y1, double x2, double y2, std::u16string str, const TextLook& look,
                const EntityAttr& a);

// A solid through four corners; `rgb` is stored only with pen colour 10.
SolidEntity Solid(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                  const EntityAttr& a, uint32_t rgb = 0);

// An insert of definition `number` at (x, y), scaled and turned (radians).
BlockInsert Insert(uint32_t number, double x, double y, double scaleX, double scaleY, double rotation,
                   const EntityAttr& a);

// ---- A new drawing -------------------------------------------------------------------

// Tables at their fixed sizes and the header of a new drawing: the version,
// the memo, paper size code 3 (nZumen), largest pen width 100, text size 3,
// the text background `textBackground` (nMojiBG), layer groups named
// "グループN" at `scale`, and text style N of size 2+N in colour
// 1 + N % `textColours`. Pens, layer names and the rest are the caller's.
void NewDrawing(Drawing& d, int32_t version, std::u16string memo, int32_t textBackground, double scale,
                int32_t textColours);

}  // namespace morvane::build
