// Drawing: one JWW drawing held in memory, with its loading and saving.
//
// File layout: header section, entity section, block definition section and,
// from version 700, the bound-image section. Each section has its reader and
// writer in a file of its own (HeaderSection.cpp, EntitySection.cpp, BlockDefSection.cpp,
// BoundImages.cpp); ArchiveForms.cpp holds the archive forms they are built
// from (strings, counts, class tags, the attribute), DrawingFile.cpp the
// whole-file drivers and StreamedConversion.cpp the load with the save beside it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jww/ByteReader.h"
#include "jww/ByteWriter.h"
#include "jww/Records.h"

namespace morvane {

// The first eight bytes of every drawing, ASCII.
inline constexpr std::u16string_view kSignature = u"JwwData.";

// A text that shows a bound image begins with kImageMarker; one whose file
// lies in the working folder with kImageTempMarker, followed by the name, a
// comma and the placement.
inline constexpr std::u16string_view kImageMarker = u"^@BM";
inline constexpr std::u16string_view kImageTempMarker = u"^@BM%temp%";

// Messages of the errors raised inside the section readers.
inline constexpr const char* kFileIoError = "File I/O Error";
inline constexpr const char* kHeaderError = "JWW-Header Error";
inline constexpr const char* kVersionError = "JWW-Version Error";

// Input/output error raised inside the readers and writers; the whole-file
// operations catch it and give it as the reason in their FileResult.
class FormatError : public std::runtime_error {
public:
    FormatError(const char* message, uint64_t offset, std::string detail = {})
        : std::runtime_error(message), offset(offset), detail(std::move(detail)) {}
    uint64_t offset;     // byte offset in the file where the check failed
    std::string detail;  // which check, in words (English)
};

// What a whole-file operation (Load, LoadHeader, Save, SaveNew,
// ConvertStreamed) came to: true when it succeeded; otherwise whether the
// load or the save failed, the reason and, where the failure lies in the
// file, its byte offset.
struct FileResult {
    enum class Status { Ok, LoadFailed, SaveFailed };
    Status status = Status::Ok;
    std::string message;  // "File I/O Error", "JWW-Header Error", ... or a system error text
    std::string detail;   // which check failed
    std::optional<uint64_t> offset;
    explicit operator bool() const { return status == Status::Ok; }
    // One line for a log or stderr, e.g. "File I/O Error: tag past the end of
    // the file at byte 1234"; empty when the operation succeeded.
    std::string Describe() const;
};

// Output option bits (saveOptions).
inline constexpr int kOptImageFileNameOnly = 0x01;  // "^@BM<path>," keeps only the file name
inline constexpr int kOptImageDropTemp = 0x08;      // "^@BM%temp%x" is written as "^@BMx"
inline constexpr int kOptTextSubstitution = 0x10;   // ApplyTextSubstitution on texts
inline constexpr int kOptUnicode = 0x20;            // every string in the UTF-16 form

// Version thresholds of the format.
inline constexpr int32_t kMinVersion = 220;
inline constexpr int32_t kMaxVersion = 700;
inline constexpr int32_t kVerAttrWidth = 351;  // attribute carries nPenWidth
inline constexpr int32_t kVerSxf = 420;        // extended colours/line types, SXF dimensions
inline constexpr int32_t kVerPrintDpi = 600;   // print option packs nPrtDpi
inline constexpr int32_t kVerImages = 700;     // bound-image section (written when V > 699)

// Bounds against hostile input.
inline constexpr int64_t kMaxBlockTreeNodes = 2'000'000;  // ~240 MB of nodes; real drawings stay far below
// Every node keeps its definition's name: a name of 65,535 characters in a
// definition inserted a million times would ask for a hundred gigabytes.
inline constexpr uint64_t kMaxBlockTreeNameBytes = 128ull << 20;
// The unpacked bound images of one drawing together. Far above what a drawing
// shows; the saved drawing carries the packed files, never the unpacked ones,
// so a bomb cut short loses nothing but costs no more than this on the disk.
inline constexpr uint64_t kMaxUnpackedImage = 128ull << 20;
// Image files one load writes into the working folder. An entry costs the
// drawing nine bytes and the disk a whole block and an inode: a 1 MB drawing
// of one-byte images would otherwise leave 100,000 files taking 400 MB.
inline constexpr size_t kMaxImageFiles = 10'000;
// From this size on a conversion saves the entity list on a second thread
// while it is read. Below it, starting the thread costs more than the
// overlap gives back (and a batch of small drawings keeps its cores busy anyway).
inline constexpr uint64_t kStreamMinBytes = 8ull << 20;
inline constexpr size_t kMaxClassNameLength = 2047;          // the reader's 2048-byte work buffer

// Bounds of one drawing's bound images. Plain configuration held by the
// Drawing; the defaults are the program's, tests give smaller ones.
struct ImageLimits {
    // UnpackImages gives up on an image that would take the drawing's
    // unpacked images past this many bytes in all.
    uint64_t unpackedBytes = kMaxUnpackedImage;
    // A load writes at most this many image files.
    size_t files = kMaxImageFiles;
};

// How a save writes its file. Plain configuration given to Save, SaveNew and
// ConvertStreamed; the defaults are the program's.
struct SaveFileOptions {
    // The save fails once its file would grow beyond this many bytes, as it
    // does on a full disk.
    uint64_t maxBytes = UINT64_MAX;
    // False: a new drawing's unnamed file is never linked into place by its
    // descriptor; it takes the way of a system without /proc (a hidden named
    // file, renamed into place). See AtomicFile::Options.
    bool linkUnnamed = true;
};

// When and how ConvertStreamed saves on a second thread. Plain configuration
// given to it; the defaults are the program's.
struct StreamOptions {
    // From drawings of this size on.
    uint64_t minBytes = kStreamMinBytes;
    // The loader hands over the objects read every `publishEvery` objects
    // (at least 1); the save takes at most `batch` of them at a time (at
    // least 1; the loader waits for at most one batch to move an array).
    uint32_t publishEvery = 4096;
    uint32_t batch = 1024;
    // Who makes the block tree once the definitions are read. False:
    // whichever thread comes to it first (the save thread, idle while the
    // load reads the images, or the load at its end). True: the save thread
    // whenever it gets that far; the load waits for it to take the tree or
    // to stop short of it.
    bool treeOnSaveThread = false;
};

// The running class map of one load or one save, shared by the entity and the
// block-definition sections. Map indices start at 1; a class that has not been
// seen yet has index 0.
struct ClassMap {
    int64_t index = 1;
    int64_t classIndex[9] = {};  // by kind 1..8 (8 = "CDataList")
    // The kind whose class holds map index i, or 0 when none does.
    int KindOf(int64_t i) const {
        for (int k = 1; k <= 8; ++k)
            if (classIndex[k] != 0 && classIndex[k] == i) return k;
        return 0;
    }
};

// Class names by kind (index 0 unused).
inline constexpr const char* kClassNames[9] = {"",          "CDataSen",    "CDataEnko",
                                               "CDataTen",  "CDataMoji",   "CDataSunpou",
                                               "CDataSolid", "CDataBlock", "CDataList"};

// A bound image's name that, appended to imageFolder, stays a file
// directly inside it. Names come from untrusted drawings; no other name is
// ever turned into a path.
bool IsSafeImageName(std::u16string_view name);

namespace entitylist {
struct EntityStream;
}

class Drawing {
public:
    Drawing();
    virtual ~Drawing();
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    // Empties the document and gives the header its defaults. Keeps
    // imageFolder, writeImageFiles, readImageTable and imageLimits.
    void Reset();
    // Releases the block definitions' nested arrays, then Reset.
    void Clear();
    // Gives the nine tables their fixed sizes with empty entries, as the header
    // reader does before its first byte (the writer indexes them at these sizes).
    void SizeTables();

    // ---- Whole-file operations (DrawingFile.cpp, StreamedConversion.cpp) ----------
    FileResult Load(const std::u16string& FName);
    // Load of a drawing held in memory: `bytes` as its file holds them.
    FileResult LoadBytes(std::span<const uint8_t> bytes);
    // Writes a new file of version Ver; the file appears complete or not at all
    // (written beside it under a temporary name, then moved into place,
    // replacing a file of that name).
    FileResult Save(const std::u16string& FName, int32_t Ver, const SaveFileOptions& options = {});
    // Like Save, but never replaces an existing file: when FName is taken by
    // the time the file is moved into place, the next free name
    // (MakeUniqueFileName) is taken instead. savedAs receives the name used.
    FileResult SaveNew(const std::u16string& FName, int32_t Ver, std::u16string* savedAs,
                       const SaveFileOptions& options = {});
    // Load of `source` and SaveNew of it to `FName` at once, with the
    // same output: for a large drawing the entity section is saved on a
    // second thread while it is being read. After the header, `afterHeader`
    // makes whatever changes the header and pen table are to get (the save
    // sees them as it leaves them); the output writes every string in the
    // UTF-16 form when `unicode` or when the drawing has such a string. Once
    // the whole drawing is read, `afterLoad` runs on this thread while the
    // save finishes; it must not change what the save writes. A load that
    // fails (or an afterLoad that throws) leaves no output. The status tells
    // whether the load or the save failed.
    FileResult ConvertStreamed(const std::u16string& source, const std::u16string& dest, int32_t Ver, bool unicode,
                               const std::function<void()>& afterHeader, const std::function<void()>& afterLoad,
                               std::u16string* savedAs, const StreamOptions& stream = {},
                               const SaveFileOptions& file = {});
    void SetSaveOptions(int n);
    bool IsJwwFile(const std::u16string& FName) const;
    FileResult LoadHeader(const std::u16string& FName);

    // ---- Block definitions (BlockDefSection.cpp) -------------------------------------
    void BuildBlockTree();
    uint32_t SavedBlockNumber(uint32_t n) const;

    // ---- Bound images (BoundImages.cpp) ---------------------------------------
    void ClearImages();
    void UnpackImages();
    void PackImages();
    void CopyImageFiles(const std::u16string& dst);
    void DeleteImageFiles();
    void DeletePackedImageFiles();
    void DeleteUnpackedImageFiles();
    // False when the last load wrote no file for entry i (no data, a name it
    // refused, a failed write): the operations on the image files pass such
    // an entry by without a system call. True for entries a load did not make.
    bool ImageFileMayExist(size_t i) const { return i >= imageFiles_.size() || imageFiles_[i] == 0; }

    // ---- Archive forms (ArchiveForms.cpp), used by the sections and by tests -----
    std::u16string ReadArchiveString(ByteReader& r);
    std::u16string ReadCleanString(ByteReader& r);
    void WriteArchiveString(ByteWriter& w, std::u16string_view text) const;
    // The text through CleanStoredText; one that cleaning leaves as it is (most
    // texts) is written without a copy.
    void WriteStoredString(ByteWriter& w, std::u16string_view text) const;
    // Object count: WORD, or 0xFFFF and a DWORD. Raises "File I/O Error" when
    // its first two bytes cannot be read.
    static uint32_t ReadObjectCount(ByteReader& r);
    static void WriteObjectCount(ByteWriter& w, uint32_t count);
    static void WriteClassRef(ByteWriter& w, int64_t index);
    // New-class tag: 0xFFFF, schema (low 16 bits of Ver), name length, name.
    static void WriteNewClass(ByteWriter& w, int32_t Ver, int kind);
    EntityAttr ReadAttr(ByteReader& r) const;
    static void WriteAttr(ByteWriter& w, int32_t Ver, const EntityAttr& a, int kind);

    // ---- Sections ------------------------------------------------------------------
    FileResult ReadHeader(ByteReader& r);                // HeaderSection.cpp
    void WriteHeader(ByteWriter& w, int32_t Ver);        // HeaderSection.cpp
    void ReadEntitySection(ByteReader& r, ClassMap& map,
                           entitylist::EntityStream* stream = nullptr);        // EntitySection.cpp
    void WriteEntitySection(ByteWriter& w, int32_t Ver, ClassMap& map) const;
    void ReadBlockDefSection(ByteReader& r, ClassMap& map);             // BlockDefSection.cpp
    void WriteBlockDefSection(ByteWriter& w, int32_t Ver, ClassMap& map) const;
    void ReadBindImageSection(ByteReader& r);            // BoundImages.cpp
    // Marks the images to write (exf) and writes the section; false, with
    // the reason in `why`, when an image cannot be written (the save must
    // then fail).
    bool WriteBindImageSection(ByteWriter& w, std::string& why);

    // ---- Data -------------------------------------------------------------------------
    DrawingHeader header;
    std::vector<LayerGroup> layerGroups;   // 16
    std::vector<Layer> layers;         // 256: group g, layer l at g * 16 + l
    std::vector<PenEntry> pens;       // 10: 0 background, 1..8 pens, 9 grey
    std::vector<LineTypeEntry> lineTypes;   // 8
    std::vector<RandomLineEntry> randomLineTypes; // 5
    std::vector<LineTypeEntry> extraLineTypes;   // 4
    std::vector<SxfColourEntry> sxfColours;    // 257
    std::vector<SxfLineTypeEntry> sxfLineTypes; // 33
    std::vector<TextStyle> textStyles;      // 10

    std::vector<DrawOrderEntry> drawOrder;  // header.n1 entries
    std::vector<LineEntity> lines;
    std::vector<ArcEntity> arcs;
    std::vector<PointEntity> points;
    std::vector<TextEntity> texts;
    std::vector<DimensionEntity> dimensions;
    std::vector<SolidEntity> solids;
    std::vector<BlockInsert> blockInserts;
    std::vector<BlockDef> blockDefs;
    std::vector<BlockTreeNode> blockTree;
    int32_t reachedBlockDefCount = 0;  // definitions the block tree reaches (BuildBlockTree)

    // Ends in a separator. Empty: the document has no folder, and no image
    // file is created, read or deleted (shown images then fail the save).
    std::u16string imageFolder;
    std::vector<BoundImage> images;
    bool writeImageFiles = false;
    bool readImageTable = false;
    ImageLimits imageLimits;  // configuration, kept by Reset and Clear

    int32_t saveOptions = 0;
    bool hasUtf16Strings = false;

    // The two lines of the memo of the drawing loaded last, split at its first
    // CR LF. Held per document (not per process) so that documents converted on
    // several threads never share them.
    std::u16string memoLine1;
    std::u16string memoLine2;

private:
    FileResult SaveTo(const std::u16string& FName, int32_t Ver, bool replace, std::u16string* savedAs,
                      const SaveFileOptions& options);
    // Load, handing the entity list to `stream` while it is read (when
    // given) and calling `afterHeader` once the header is read (when given).
    FileResult LoadStreaming(const std::u16string& FName, entitylist::EntityStream* stream,
                             const std::function<void()>& afterHeader);
    // The load itself, from the reader `open` gives (null, with an errno, when
    // there is nothing to read).
    FileResult LoadFrom(const std::function<std::unique_ptr<ByteReader>(int& err)>& open,
                        entitylist::EntityStream* stream, const std::function<void()>& afterHeader);
    // Per entry of the last load, what became of its file: 0 written; else
    // none, with the reason (an errno, or one of the codes of
    // BoundImages.cpp, among them "no data to write"). The operations on the
    // image files pass entries without a file by, so that a hostile list of
    // millions costs no system call each; a save that would keep an image
    // the load failed to write fails instead of leaving it out. A code, not a
    // message: such a list must not cost a message each either.
    std::vector<int32_t> imageFiles_;
};

}  // namespace morvane
