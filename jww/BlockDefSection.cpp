// The block definition section: a definition count, then per definition one
// "CDataList" object:
//   class tag
//   fixed part, 27 bytes (25 before 351): attribute, nNumber, bRefferd, dtime
//   8 more bytes only when dtime has its top bit set (dropped on reading)
//   strName (archive string)
//   nested object count and the nested entity list, laid out as the entity
//   section's list and continuing the same class map
// Only definitions that the drawing reaches are saved, renumbered 0, 1, 2 ...
// (BuildBlockTree, SavedBlockNumber).
#include <algorithm>

#include "jww/EntityList.h"
#include "support/Text.h"

namespace morvane {

namespace {

// Tag, fixed part, a one-byte name and a two-byte nested count.
uint64_t MinDefinitionBytes(int32_t ver) {
    return 2 + (ver >= kVerAttrWidth ? kBlockDefFixedSize : kBlockDefFixedSize - 2) + 1 + 2;
}

// Any tag stands for "CDataList" here: a new-class tag gives that class the
// current map index whatever name it carries, and a reference is not checked.
void ReadDefinitionTag(entitylist::ObjectReader& in) {
    const uint64_t at = in.r.position();
    const uint16_t t = in.ReadTagWord();
    if (t == 0xFFFF) {
        in.ReadClassName(at, nullptr);
        in.map.classIndex[kKindBlockDef] = in.map.index++;
    } else if (t == 0x7FFF) {
        in.ReadTagDword();
    }
}

}  // namespace

void Drawing::ReadBlockDefSection(ByteReader& r, ClassMap& map) {
    const int32_t ver = header.jwVer;
    const uint64_t at = r.position();
    const uint32_t count = ReadObjectCount(r);
    entitylist::CheckCountFits(r, at, count, MinDefinitionBytes(ver), "block definition count");
    blockDefs.clear();
    header.n2 = static_cast<int32_t>(count);

    // A definition record is ten times the 32 bytes the count check allows
    // each one in the input: the records are made as they are read, so that
    // a count the following bytes do not bear out costs nothing.
    entitylist::ObjectReader in(*this, r, map);
    for (uint32_t i = 0; i < count; ++i) {
        BlockDef& def = blockDefs.emplace_back();
        ReadDefinitionTag(in);

        const uint64_t fixedAt = r.position();
        BlockDefFixed fixed;
        if (in.ReadFixed(&fixed, kBlockDefFixedSize) == 0)
            throw FormatError(kFileIoError, fixedAt, "block definition past the end of the file");
        static_cast<BlockDefFixed&>(def) = fixed;
        // A dtime with its top bit set carries 8 more bytes; the definition's
        // position stands in for it.
        if (def.dtime >= 0x80000000u) {
            r.skip(8);
            def.dtime = i + 1;
        }
        def.strName = ReadCleanString(r);

        const uint64_t countAt = r.position();
        const uint32_t nested = ReadObjectCount(r);
        entitylist::CheckCountFits(r, countAt, nested, entitylist::MinObjectBytes(ver), "nested entity count");
        ++map.index;  // the definition object itself

        entitylist::EntityArrays arrays = entitylist::NestedArrays(def);
        in.ReadList(nested, arrays);
        entitylist::TrimArrays(arrays);
    }
}

void Drawing::WriteBlockDefSection(ByteWriter& w, int32_t Ver, ClassMap& map) const {
    const size_t defs = std::min(blockDefs.size(), static_cast<size_t>(std::max(header.n2, 0)));
    // The count of the definitions actually written; after BuildBlockTree this
    // is reachedBlockDefCount.
    const auto reached = std::count_if(blockDefs.begin(), blockDefs.begin() + defs,
                                       [](const BlockDef& d) { return d.ref_flag; });
    WriteObjectCount(w, static_cast<uint32_t>(reached));

    const entitylist::BlockNumberMap numbers(*this);
    entitylist::ObjectWriter out(*this, w, Ver, map, numbers);
    for (size_t i = 0; i < defs; ++i) {
        const BlockDef& def = blockDefs[i];
        if (!def.ref_flag) continue;
        out.WriteTag(kKindBlockDef);
        WriteAttr(w, Ver, def.att, kKindBlockDef);
        w.u32(numbers(def.nNumber));
        w.u32(def.bRefferd);
        w.u32(def.dtime);
        WriteStoredString(w, def.strName);
        const entitylist::EntityView view = entitylist::NestedView(def);
        WriteObjectCount(w, static_cast<uint32_t>(out.Count(view)));
        ++map.index;  // the definition object itself
        out.WriteList(view);
    }
}

}  // namespace morvane
