// Drawings built by code, for the tests, the benchmarks' generator and the
// sample drawings: entities appended to the drawing or to a block definition
// together with their draw-order entries, block definitions and bound images
// added, and the header's counts of objects and definitions kept in step.
#pragma once

#include <cstdint>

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

// An attribute with pen style, colour and layer; group, width, layer group
// and flags zero.
EntityAttr Attr(uint16_t color, uint8_t style = 1, uint16_t layer = 0);

// A line from (x1, y1) to (x2, y2).
LineEntity Line(double x1, double y1, double x2, double y2, const EntityAttr& a);

}  // namespace morvane::build
