/*
 * Sets up and empties a Drawing: the constructor starts it through Reset, the destructor releases
 * it through Clear, and SizeTables gives the nine tables their fixed sizes before the header
 * reader fills them.
 */
#include "jww/Drawing.h"

namespace morvane {

Drawing::Drawing() { Reset(); }

Drawing::~Drawing() { Clear(); }

// Uses clear(), which keeps each vector's capacity, and leaves imageFolder, writeImageFiles,
// readImageTable, imageLimits and the two memo lines as they were.
void Drawing::Reset() {
    saveOptions = 0;
    hasUtf16Strings = false;
    reachedBlockDefCount = 0;

    header = DrawingHeader{};
    // After this the tables are empty; SizeTables must run before the writer indexes them.
    layerGroups.clear();
    layers.clear();
    pens.clear();
    lineTypes.clear();
    randomLineTypes.clear();
    extraLineTypes.clear();
    sxfColours.clear();
    sxfLineTypes.clear();
    textStyles.clear();

    drawOrder.clear();
    lines.clear();
    arcs.clear();
    points.clear();
    texts.clear();
    dimensions.clear();
    solids.clear();
    blockInserts.clear();
    blockDefs.clear();
    blockTree.clear();

    images.clear();
    imageFiles_.clear();
}

// assign replaces every entry with a default one, so a reload starts from empty entries rather
// than the previous drawing's.
void Drawing::SizeTables() {
    layerGroups.assign(kLayerGroupCount, {});
    layers.assign(kLayerCount, {});
    pens.assign(kColorCount, {});
    lineTypes.assign(kLtp1Count, {});
    randomLineTypes.assign(kLtp2Count, {});
    extraLineTypes.assign(kLtp3Count, {});
    sxfColours.assign(kColorExCount, {});
    sxfLineTypes.assign(kLineTypeExCount, {});
    textStyles.assign(kMojiTypeCount, {});
}

void Drawing::Clear() {
    // Give the memory back: a reused document must not keep the capacity of
    // the largest drawing it ever held.
    std::vector<BlockDef>().swap(blockDefs);
    std::vector<LineEntity>().swap(lines);
    std::vector<ArcEntity>().swap(arcs);
    std::vector<PointEntity>().swap(points);
    std::vector<TextEntity>().swap(texts);
    std::vector<DimensionEntity>().swap(dimensions);
    std::vector<SolidEntity>().swap(solids);
    std::vector<BlockInsert>().swap(blockInserts);
    std::vector<DrawOrderEntry>().swap(drawOrder);
    std::vector<BlockTreeNode>().swap(blockTree);
    // Runs last: the swaps above free the entity arrays, then Reset clears the remaining tables
    // and the images, whose capacity stays.
    Reset();
}

}  // namespace morvane
