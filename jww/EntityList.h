// Internal to the entity and block-definition sections: the reader and writer
// of one archived entity list. The entity section holds one such list (the
// document's lines ... blockInserts and drawOrder); every block definition holds
// another (its mLine ... mBlock and mNo). Both lists share one class map.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "jww/Drawing.h"

namespace morvane::entitylist {

// The arrays a list is read into, and the order list.
struct EntityArrays {
    std::vector<DrawOrderEntry>& order;  // filled by ReadList, then as long as the object count
    std::vector<LineEntity>& line;
    std::vector<ArcEntity>& enko;
    std::vector<PointEntity>& ten;
    std::vector<TextEntity>& moji;
    std::vector<DimensionEntity>& sunpo;
    std::vector<SolidEntity>& solid;
    std::vector<BlockInsert>& block;
    // Inside a block definition: texts and dimensions grow in steps of 500
    // instead of 1000, and a point without its optional fields gets the scale
    // 0 instead of 1.0.
    bool nested;
    // The reader's count of complete elements of each kind. While a list is
    // read an array may hold one element more, the slot of an object that
    // gave nothing, kept for the next one; ReadList cuts the arrays to these
    // counts when it ends, however it ends.
    int32_t lineN = 0, enkoN = 0, tenN = 0, mojiN = 0, sunpoN = 0, solidN = 0, blockN = 0;

    // Calls f(array, count) for each of the seven arrays with its count.
    template <class F>
    void ForEachList(F&& f) {
        f(line, lineN);
        f(enko, enkoN);
        f(ten, tenN);
        f(moji, mojiN);
        f(sunpo, sunpoN);
        f(solid, solidN);
        f(block, blockN);
    }
};

EntityArrays TopLevelArrays(Drawing& doc);
EntityArrays NestedArrays(BlockDef& def);

// Gives the arrays the room they need, no more, once a list has been read.
void TrimArrays(EntityArrays& a);

// What a list is written from: the arrays, and the order entries to walk
// (the top level's first n1, a definition's all).
struct EntityView {
    std::span<const DrawOrderEntry> order;
    std::span<const LineEntity> line;
    std::span<const ArcEntity> enko;
    std::span<const PointEntity> ten;
    std::span<const TextEntity> moji;
    std::span<const DimensionEntity> sunpo;
    std::span<const SolidEntity> solid;
    std::span<const BlockInsert> block;
};

EntityView TopLevelView(const Drawing& doc);
EntityView NestedView(const BlockDef& def);

// Fails the load when `count` objects of at least `minBytes` bytes each (the
// last one cut short to three) cannot fit in what the input still holds. Called before anything is sized from a
// count, so that a hostile count never allocates.
void CheckCountFits(const ByteReader& r, uint64_t at, uint64_t count, uint64_t minBytes, const char* what);

// The fewest bytes one archived entity can take in a file of this version:
// a class reference and the shortest body (a point).
uint64_t MinObjectBytes(int32_t ver);

// The top-level entity list as the loader hands it to a writer on another
// thread while it is still being read (Drawing::ConvertStreamed).
//
// The loader publishes, every `publishEvery` objects, how many elements of
// each kind are complete and then how many order entries are filled (each a
// release store behind the elements it counts). Whenever an array moves (it
// grows, or is trimmed at the end of the list) the loader holds `arrays` and
// records where the elements now are; it takes the lock for nothing else, so
// that it never waits for the writer but while an array moves, a few times a
// list. The writer reads `progress` and the counts (acquire), then holds
// `arrays` for a batch and reads only the published elements through the
// recorded addresses: it never touches the vectors themselves, which the
// loader goes on resizing within their room.
struct EntityStream {
    static constexpr uint64_t kCountMask = 0xFFFFFFFFu;
    static constexpr uint64_t kListDone = uint64_t{1} << 32;  // the count is final
    static constexpr uint64_t kLoadDone = uint64_t{1} << 33;  // the rest of the file is read too
    static constexpr uint64_t kFailed = uint64_t{1} << 34;    // the load failed
    static constexpr uint64_t kUnicode = uint64_t{1} << 35;   // a string in the UTF-16 form was read
    // The block definitions are read: the entities and the definitions, all
    // that the block tree is made of, do not change any more.
    static constexpr uint64_t kBlocksDone = uint64_t{1} << 36;
    static constexpr uint64_t kTreeDone = uint64_t{1} << 37;  // the writer made the tree (treeResult tells how)
    static constexpr uint64_t kTreeClaimed = uint64_t{1} << 38;   // either side took the tree
    static constexpr uint64_t kWriterStopped = uint64_t{1} << 39;  // the writer's thread is about to end

    std::mutex arrays;
    // Take `arrays`; the loader goes ahead of the writer's next batch. The
    // mutex is not fair: a writer taking batch after batch would keep the
    // loader, the thread that sets the pace, waiting to move an array.
    std::unique_lock<std::mutex> LockForLoader() {
        loaderWaiting.store(true, std::memory_order_release);
        std::unique_lock hold(arrays);
        loaderWaiting.store(false, std::memory_order_release);
        loaderWaiting.notify_all();
        return hold;
    }
    std::unique_lock<std::mutex> LockForWriter() {
        loaderWaiting.wait(true, std::memory_order_acquire);
        return std::unique_lock(arrays);
    }
    std::atomic<bool> loaderWaiting{false};
    // Under `arrays`: where the elements of the order (index 0) and of kinds
    // 1..7 are.
    const void* base[8] = {};
    // Of each kind, how many elements were complete at the last publication.
    std::atomic<int32_t> kindN[8] = {};
    std::atomic<uint64_t> progress{0};
    uint32_t publishEvery = 4096;
    // Called by the loader once the entity count is known and the order array
    // sized, before the first object is read, with the size of the drawing.
    std::function<void(uint64_t fileSize)> onCount;

    // Loader side. Rebase records where the arrays are, with `arrays` held
    // (or before the writer starts).
    void Publish(uint32_t filled, const EntityArrays& a, bool unicode);
    void Rebase(const EntityArrays& a);
    void Raise(uint64_t flags) {
        progress.fetch_or(flags, std::memory_order_release);
        progress.notify_all();
    }
    // Waits until one of `flags` is raised; gives the progress then.
    uint64_t WaitFor(uint64_t flags) {
        for (;;) {
            const uint64_t p = progress.load(std::memory_order_acquire);
            if (p & flags) return p;
            progress.wait(p, std::memory_order_acquire);
        }
    }

    // The block tree is made by whichever side comes to it first once the
    // definitions are read: the writer, idle while the loader reads the
    // images, or the loader at the end of the load. True for the first caller.
    bool ClaimTree() {
        if (treeClaimed.exchange(true, std::memory_order_acq_rel)) return false;
        Raise(kTreeClaimed);
        return true;
    }
    std::atomic<bool> treeClaimed{false};
    // Set by the writer before it raises kTreeDone.
    FileResult treeResult;
    // StreamOptions::treeOnSaveThread: the loader leaves the tree to the
    // writer, waiting for kTreeClaimed or kWriterStopped.
    bool treeOnSaveThread = false;
};

// Reads entity lists; the class map runs on from list to list.
class ObjectReader {
public:
    ObjectReader(Drawing& doc, ByteReader& r, ClassMap& map);
    void SetStream(EntityStream* s) { stream_ = s; }

    // Reads `count` objects into `a`, filling a.order from its front.
    void ReadList(uint32_t count, EntityArrays& a);

    // Reads a fixed part whose version-351 size is `size` into dst: in one
    // piece from 351 on; before 351 the attribute lacks nPenWidth, so bytes
    // 0-6 go to offsets 0-6 and the rest to offsets 9 onward. Gives the
    // number of bytes delivered.
    // Inline, so that each body's copy has its size fixed at compile time.
    [[gnu::always_inline]] size_t ReadFixed(void* dst, size_t size) {
        if (ver_ >= kVerAttrWidth) {
            if (const uint8_t* at = r.take(size)) {
                std::memcpy(dst, at, size);
                return size;
            }
            return r.read(dst, size);
        }
        return ReadFixedWithoutWidth(static_cast<uint8_t*>(dst), size);
    }

    // Reads a 16-bit tag word; fails the load when the input has ended.
    uint16_t ReadTagWord() {
        const uint64_t at = r.position();
        size_t got = 0;
        const uint16_t t = r.value<uint16_t>(0, &got);
        if (got < 2) TagPastEnd(at);
        return t;
    }
    // Reads the DWORD of a long class reference, with the same check.
    uint32_t ReadTagDword();
    // Reads the rest of a new-class tag (schema, name length, name) and gives
    // the kind 1..8 its name stands for, or 0 for an unknown name.
    int ReadClassName(uint64_t tagAt, std::u16string* name);

    ByteReader& r;
    ClassMap& map;

private:
    size_t ReadFixedWithoutWidth(uint8_t* p, size_t size);
    [[noreturn]] static void TagPastEnd(uint64_t at);
    int ReadEntityTag();
    bool ReadBody(int kind, EntityArrays& a, int32_t& index);
    bool ReadLine(LineEntity& e);
    bool ReadEnko(ArcEntity& e);
    bool ReadTen(PointEntity& e, double defaultScale);
    void ReadTenOptions(PointEntity& e, double defaultScale);
    bool ReadMoji(TextEntity& e);
    bool ReadSunpo(DimensionEntity& s);
    bool ReadSolid(SolidEntity& e);
    bool ReadBlock(BlockInsert& e);

    Drawing& doc_;
    int32_t ver_;
    EntityStream* stream_ = nullptr;  // set while the top-level list is read for a streamed save
    size_t capacityLimit_ = 0;  // of any array of the list being read
    uint32_t listCount_ = 0;    // objects in that list
    uint32_t read_ = 0;         // of them read so far, the current one included
    uint32_t firstRead_[kKindBlockDef + 1] = {};  // per kind: where in that list its first object stood
};

// Block numbers come from untrusted files: a hash table keyed by them could be
// made to put every number into one bucket (minutes for a drawing of a few
// megabytes), so the numbers are looked up in a sorted table, or straight by
// number when they are as dense as drawings number their blocks (0, 1, 2 ...).
class FirstByNumber {
public:
    // Adds the value of the next definition; for a number added before, the
    // first value stays.
    void Add(uint32_t number, uint32_t value) { entries_.push_back({number, value}); }
    // Sorts once every definition is added.
    void Seal();
    // The value of the first definition with `number`, if any.
    const uint32_t* Find(uint32_t number) const;

private:
    struct Entry {
        uint32_t number, value;
    };
    std::vector<Entry> entries_;
    std::vector<uint32_t> dense_;  // by number: 1 + the entry's position, 0 for none; empty when sparse
};

// SavedBlockNumber for every number, looked up instead of searched: built once
// per save, it gives the same numbers.
class BlockNumberMap {
public:
    BlockNumberMap() = default;  // no definitions: every number maps to 0
    explicit BlockNumberMap(const Drawing& doc);
    uint32_t operator()(uint32_t n) const {
        const uint32_t* saved = saved_.Find(n);
        return saved ? *saved : unknown_;
    }

private:
    FirstByNumber saved_;
    uint32_t unknown_ = 0;  // for numbers no definition has: the count of reached definitions
};

// Writes entity lists in output version `ver`; the class map runs on.
class ObjectWriter {
public:
    ObjectWriter(const Drawing& doc, ByteWriter& w, int32_t ver, ClassMap& map,
                 const BlockNumberMap& numbers);

    // The object count a list is written with: one per valid order entry,
    // seven for a dimension whose SXF parts go out as objects of their own.
    uint64_t Count(const EntityView& v) const;
    void WriteList(const EntityView& v);
    // The order entries [begin, end) of v.
    void WriteRange(const EntityView& v, size_t begin, size_t end);
    // A block insert's number as written before the definitions are known:
    // its file offset and the stored number, to be mapped later.
    struct NumberPatch {
        uint64_t offset;
        uint32_t number;
    };
    // A deque grows without moving what it holds: a vector would copy its
    // patches at every doubling and hold the streamed save up at the inserts.
    using NumberPatches = std::deque<NumberPatch>;
    // When set, inserts are written with their stored numbers and listed here.
    NumberPatches* patches = nullptr;
    // New-class tag at the first object of a class, a class reference after.
    void WriteTag(int kind);

    ByteWriter& w;
    const int32_t ver;
    ClassMap& map;
    const BlockNumberMap& numbers;

private:
    bool SplitsSxf(const DimensionEntity& s) const;
    void WriteObject(const EntityView& v, int kind, size_t index);
    void WriteLine(const LineEntity& e);
    void WriteEnko(const ArcEntity& e);
    void WriteTen(const PointEntity& e, uint32_t bKariten);
    void WriteMojiFixed(const TextEntityFixed& m);
    using TextForOutput = std::u16string (*)(std::u16string_view, int32_t);
    void WriteText(std::u16string_view text, TextForOutput forOutput);
    void WriteMoji(const TextEntity& e);
    void WriteSunpo(const DimensionEntity& s);
    void WriteSxfObjects(const DimensionEntity& s);
    void WriteSolid(const SolidEntity& e);
    void WriteBlock(const BlockInsert& e);

    const Drawing& doc_;
};

// How a streamed entity list ended (StreamEntityList).
enum class StreamEnd { Done, Failed, Unicode, WriteFailed };

// Writes the objects of the top-level list as the loader publishes them,
// until the list is done (Done), the load failed (Failed), a UTF-16 string was
// read while `unicodeOut` is false (Unicode: the output is written in the
// wrong form and must start again) or a write failed. Inserts carry their
// stored numbers, listed in `patches`.
StreamEnd StreamEntityList(const Drawing& doc, ByteWriter& w, int32_t ver, ClassMap& map, EntityStream& s,
                           ObjectWriter::NumberPatches& patches, uint32_t batch, bool unicodeOut);

// The text of a text entity as it is written: cleaned, then the saveOptions
// bits 0x10, 8 and 1 in that order. Dimension texts take only the cleaning
// and bit 0x10; font names and block names only the cleaning.
std::u16string MojiTextForOutput(std::u16string_view text, int32_t opt);
std::u16string SunpoTextForOutput(std::u16string_view text, int32_t opt);

// A character size as written: its magnitude, kept within 1e-10..1e10.
double TextSizeForOutput(double d);

}  // namespace morvane::entitylist
