// Whole-file load and save: results and reasons of failed loads, the memo
// lines, the output options, the exact empty file, saves that are complete or
// absent, and load-save-load round trips of fixture and real drawings.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <filesystem>
#include <functional>

#include "jww/Drawing.h"
#include "tests/DocCompare.h"
#include "tests/DrawingFixture.h"
#include "tests/ParamNames.h"
#include "tests/TestFiles.h"
#include "tests/UnnamedFiles.h"
#include "tests/FileResultChecks.h"

using namespace morvane;
using namespace morvane::testfiles;
namespace fs = std::filesystem;

namespace {

// The empty version-700 file is 16560 bytes and ends in eight zero bytes of counts, so 16560 − 8 =
// 16552 is everything before them; cutting a file to this size lets a test append sections of its
// own.
constexpr size_t kEmptyHeaderSize = 16552;

// The bytes of an empty document (tables sized, nothing else) saved at `ver`.
Bytes EmptyDrawing(int32_t ver, const TempFolder& tmp) {
    // The drawing has sized tables and nothing else, so the bytes depend only on the version.
    Drawing d;
    fixture::SizeTables(d);
    // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function returning
    // void.
    EXPECT_TRUE(Succeeded(d.Save(tmp.U16("empty.jww"), ver)));
    Bytes b = ReadBytes(tmp / "empty.jww");
    // Removing the file leaves the temporary folder as it was, so later folder listings in the
    // caller do not see it.
    fs::remove(tmp / "empty.jww");
    return b;
}

// Writes the version as four little-endian bytes at offsets 8 to 11, right after the eight-byte
// signature; 701 (0x2BD) becomes BD 02 00 00. A buffer under 12 bytes is left untouched and the
// test is marked failed.
void SetVersion(Bytes& b, int32_t ver) {
    if (b.size() < 12) {
        ADD_FAILURE() << "no file to patch";
        return;
    }
    for (int i = 0; i < 4; ++i) b[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(ver) >> (8 * i));
}

// Drops names starting with a dot, the form of the temporary files a save uses (see the
// ".killed.jww." check below).
std::vector<std::string> NonHidden(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& n : FolderNames(folder))
        if (n[0] != '.') out.push_back(n);
    return out;
}

}  // namespace

// ---- Loading --------------------------------------------------------------------------

struct BadFileCase {
    // Turned into the test's name by testnames::FromText.
    const char* label;
    std::function<void(const TempFolder&, const fs::path&)> make;  // writes the file (or not)
    // The reason the failed load must report, compared to FileResult::message.
    const char* message;
    // Whether the result must carry a byte offset; offset is compared only when it does.
    bool hasOffset;
    uint64_t offset;
    bool tablesSized;  // the header reader ran and sized the tables
};

// Runs the same load-and-check body once for each BadFileCase listed below.
class FileInRejects : public ::testing::TestWithParam<BadFileCase> {};

// A failed load must leave the memo lines and the draw order as they were; only the tables may
// change, and only when the header reader got far enough to size them.
TEST_P(FileInRejects, WithItsReasonAndKeepsThePreviousMemoLines) {
    const BadFileCase& c = GetParam();
    TempFolder tmp;
    const fs::path file = tmp / "bad.jww";
    c.make(tmp, file);
    Drawing d;
    d.memoLine1 = u"previous 1";
    d.memoLine2 = u"previous 2";
    // The path goes through UTF-8 and Utf8ToStr, the same way a caller's path reaches Load.
    const FileResult f = d.Load(Utf8ToStr(file.string()));
    EXPECT_FALSE(f);
    EXPECT_EQ(f.message, c.message) << f.Describe();
    EXPECT_EQ(f.offset.has_value(), c.hasOffset) << f.Describe();
    if (c.hasOffset) {
        EXPECT_EQ(f.offset.value_or(0), c.offset) << f.Describe();
    }
    // A header read sizes the layer table to 256 entries; a load that never reached the header
    // leaves it empty.
    EXPECT_EQ(d.layers.size(), c.tablesSized ? 256u : 0u);
    EXPECT_EQ(d.memoLine1, u"previous 1");
    EXPECT_EQ(d.memoLine2, u"previous 2");
    EXPECT_EQ(d.drawOrder.size(), 0u);
}

// Each case builds its file from a real empty drawing and breaks one thing, so the expected reason
// and offset come from that one fault.
INSTANTIATE_TEST_SUITE_P(
    Files, FileInRejects,
    ::testing::Values(
        BadFileCase{"missing", [](auto&, auto&) {}, kFileIoError, false, 0, false},
        BadFileCase{"a folder", [](auto&, const fs::path& f) { fs::create_directory(f); }, kFileIoError, false, 0,
                    false},
        BadFileCase{"bad signature",
                    [](const TempFolder& t, const fs::path& f) {
                        // Version 700 is used so that only the signature is wrong.
                        Bytes b = EmptyDrawing(700, t);
                        // copy_n takes exactly the eight characters and not the literal's
                        // terminating zero, so the byte at offset 8 is untouched.
                        std::copy_n("JwwDatA.", 8, b.begin());
                        WriteBytes(f, b);
                    },
                    kHeaderError, true, 0, true},
        BadFileCase{"version 219",
                    [](const TempFolder& t, const fs::path& f) {
                        // Built at version 220 so the rest of the layout matches an accepted
                        // version and only the number is below it; the offset 8 expected for both
                        // version cases is where SetVersion writes.
                        Bytes b = EmptyDrawing(220, t);
                        SetVersion(b, 219);
                        WriteBytes(f, b);
                    },
                    kVersionError, true, 8, true},
        BadFileCase{"version 701",
                    [](const TempFolder& t, const fs::path& f) {
                        // 701 is one past 700, the highest version these tests accept.
                        Bytes b = EmptyDrawing(700, t);
                        SetVersion(b, 701);
                        WriteBytes(f, b);
                    },
                    kVersionError, true, 8, true},
        BadFileCase{"header cut short",
                    [](const TempFolder& t, const fs::path& f) {
                        // 5000 bytes is less than kEmptyHeaderSize, so reading stops inside the
                        // header, after the tables are sized, and the I/O error points at byte
                        // 5000, the end of the data.
                        Bytes b = EmptyDrawing(700, t);
                        b.resize(5000);
                        WriteBytes(f, b);
                    },
                    kFileIoError, true, 5000, true}),
    [](const auto& info) { return testnames::FromText(info.param.label); });

// A fault in the sections after the header still fails the whole load, but the header and memo
// already read stay in the drawing.
TEST(Load, SectionErrorFailsTheLoadButKeepsWhatWasRead) {
    TempFolder tmp;
    Bytes b = EmptyDrawing(700, tmp);
    // Drops the eight trailing zero bytes so the appended object follows the header directly.
    b.resize(kEmptyHeaderSize);
    // One object whose new-class tag names no entity class.
    Append(b, {0x01, 0x00, 0xFF, 0xFF, 0xBC, 0x02, 0x03, 0x00, 'B', 'a', 'd'});
    // The empty memo (one byte) becomes "A" CR LF "B" (five bytes).
    Bytes memo = {0x04, 'A', '\r', '\n', 'B'};
    // Byte 12, right after the version, holds the empty memo's single byte; replacing it with five
    // moves everything after it by 4, so the failure lies at or after kEmptyHeaderSize + 4.
    b.erase(b.begin() + 12);
    b.insert(b.begin() + 12, memo.begin(), memo.end());
    WriteBytes(tmp / "d.jww", b);
    Drawing d;
    const FileResult f = d.Load(tmp.U16("d.jww"));
    EXPECT_FALSE(f);
    EXPECT_EQ(f.message, kFileIoError);
    ASSERT_TRUE(f.offset.has_value());
    EXPECT_GE(*f.offset, kEmptyHeaderSize + 4);
    // rfind with position 0 checks that the description starts with this text.
    EXPECT_EQ(f.Describe().rfind("File I/O Error", 0), 0u) << f.Describe();
    EXPECT_NE(f.Describe().find(" at byte " + std::to_string(*f.offset)), std::string::npos) << f.Describe();
    // The header and the memo lines were read before the failure.
    EXPECT_EQ(d.header.jwVer, 700);
    EXPECT_EQ(d.memoLine1, u"A");
    EXPECT_EQ(d.memoLine2, u"B");
}

// Definitions that each insert the next one twice, 22 deep: four million
// block instances, beyond the tree's bound. The load fails with its reason.
TEST(Load, BlockTreeBeyondItsBoundFailsTheLoad) {
    TempFolder tmp;
    Drawing d;
    fixture::SizeTables(d);
    fixture::Seed s;
    constexpr uint32_t kDepth = 22;
    fixture::AddBlock(d, fixture::Insert(1, s));
    for (uint32_t k = 1; k <= kDepth; ++k) {
        BlockDef def = fixture::Definition(k, u"level " + IntToDecStr(static_cast<int32_t>(k)), s);
        // Only the deepest definition has a line, so the size of the tree comes from the doubling
        // alone.
        if (k < kDepth) {
            fixture::AddBlock(def, fixture::Insert(k + 1, s));
            fixture::AddBlock(def, fixture::Insert(k + 1, s));
        } else {
            fixture::AddLine(def, fixture::Line(1, 1, s));
        }
        fixture::AddDefinition(d, std::move(def));
    }
    // What the tree would give, set by hand: every definition reached, numbered 0 upward.
    for (uint32_t k = 0; k < kDepth; ++k) {
        d.blockDefs[k].ref_flag = true;
        d.blockDefs[k].ref_no = static_cast<int32_t>(k);
    }
    d.reachedBlockDefCount = kDepth;
    // Saving needs no tree to be built, so the file holds all 22 definitions even though loading
    // it must fail.
    ASSERT_TRUE(Succeeded(d.Save(tmp.U16("deep.jww"), 700)));
    Drawing again;
    const FileResult f = again.Load(tmp.U16("deep.jww"));
    EXPECT_FALSE(f);
    EXPECT_EQ(f.message, kFileIoError);
    // Unlike the section error above, a tree past its bound is reported with no byte offset.
    EXPECT_FALSE(f.offset.has_value()) << f.Describe();
    EXPECT_EQ(again.blockDefs.size(), kDepth);  // what was read stays
    EXPECT_EQ(again.blockTree.size(), 0u);
}

// memo is what is saved in the header; line1 and line2 are the halves a full load must give.
struct MemoCase {
    std::u16string memo, line1, line2;
};

TEST(Load, SplitsTheMemoAtItsFirstCrLf) {
    const MemoCase cases[] = {
        {u"", u"", u""},
        {u"one line", u"one line", u""},
        {u"A\r\nB\r\nC", u"A", u"B\r\nC"},
        {u"\r\nlower", u"", u"lower"},
        {u"upper\r\n", u"upper", u""},
        {u"LF\nonly", u"LF\nonly", u""},
    };
    TempFolder tmp;
    for (const MemoCase& c : cases) {
        Drawing d;
        fixture::SizeTables(d);
        d.header.strMemo = c.memo;
        // FileResult tests as a bool, true when the save succeeded.
        ASSERT_TRUE(d.Save(tmp.U16("m.jww"), 700));
        Drawing loaded;
        ASSERT_TRUE(loaded.Load(tmp.U16("m.jww")));
        // The whole memo is kept unchanged next to its two halves.
        EXPECT_EQ(loaded.header.strMemo, c.memo);
        EXPECT_EQ(loaded.memoLine1, c.line1) << StrToUtf8(c.memo);
        EXPECT_EQ(loaded.memoLine2, c.line2) << StrToUtf8(c.memo);
    }
}

// Twelve bytes, the signature and the version, are enough to decide; anything shorter is rejected,
// even a full signature.
TEST(IsJwwFile, AcceptsOnlyASignatureAndAnAcceptedVersion) {
    TempFolder tmp;
    const Bytes good = EmptyDrawing(700, tmp);
    Bytes v701 = good;
    SetVersion(v701, 701);
    Bytes v220 = good;
    SetVersion(v220, 220);
    Bytes wrong = good;
    // Byte 7 is the signature's last character, the dot.
    wrong[7] = ',';
    struct Case {
        const char* label;
        Bytes bytes;
        bool expected;
    };
    const Case cases[] = {
        {"version 700", good, true},
        {"version 220", v220, true},
        {"version 701", v701, false},
        {"wrong signature", wrong, false},
        {"12 bytes", Bytes(good.begin(), good.begin() + 12), true},
        {"11 bytes", Bytes(good.begin(), good.begin() + 11), false},
        {"8 bytes", Bytes(good.begin(), good.begin() + 8), false},
        {"7 bytes", Bytes(good.begin(), good.begin() + 7), false},
        {"empty", {}, false},
    };
    Drawing d;
    for (const Case& c : cases) {
        WriteBytes(tmp / "c.jww", c.bytes);
        EXPECT_EQ(d.IsJwwFile(tmp.U16("c.jww")), c.expected) << c.label;
    }
    EXPECT_FALSE(d.IsJwwFile(tmp.U16("missing.jww")));
    // A folder's path is rejected just like a missing file.
    EXPECT_FALSE(d.IsJwwFile(Utf8ToStr(tmp.path().string())));
}

// LoadHeader fills the header and sizes the tables, but reads no entities and leaves memoLine1 and
// memoLine2 alone.
TEST(LoadHeader, ReadsOnlyTheHeader) {
    TempFolder tmp;
    Drawing src;
    fixture::Build(src, false);
    ASSERT_TRUE(src.Save(tmp.U16("f.jww"), 700));
    Drawing d;
    d.memoLine1 = u"kept";
    EXPECT_TRUE(d.LoadHeader(tmp.U16("f.jww")));
    EXPECT_EQ(d.header.strMemo, src.header.strMemo);
    EXPECT_EQ(d.header.nZumen, src.header.nZumen);
    EXPECT_EQ(d.drawOrder.size(), 0u);
    EXPECT_EQ(d.memoLine1, u"kept");  // the memo is not split
    const FileResult missing = d.LoadHeader(tmp.U16("missing.jww"));
    EXPECT_FALSE(missing);
    // A missing file gives the LoadFailed status, not just a false result.
    EXPECT_EQ(missing.status, FileResult::Status::LoadFailed);
}

// Out-of-range values become 0 rather than being masked: -1 & 63 would be 63, but the expected
// result is 0.
TEST(SetSaveOptions, KeepsOnly0To63) {
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {32, 32}, {63, 63}, {64, 0}, {-1, 0}, {1 << 20, 0}};
    Drawing d;
    for (auto [in, out] : cases) {
        d.SetSaveOptions(in);
        EXPECT_EQ(d.saveOptions, out) << in;
    }
}

// ---- Saving: exact bytes ---------------------------------------------------------------

TEST(Save, EmptyDocumentIs16560Bytes) {
    TempFolder tmp;
    const Bytes b = EmptyDrawing(700, tmp);
    ASSERT_EQ(b.size(), 16560u);
    // The signature, 700 as BC 02 00 00, then the zero byte of the empty memo.
    const Bytes start = {'J', 'w', 'w', 'D', 'a', 't', 'a', '.', 0xBC, 0x02, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(start.begin(), start.end(), b.begin()));
    // Entity count, definition count, image count.
    EXPECT_EQ(Bytes(b.end() - 8, b.end()), Bytes(8, 0));
    // A header read sizes the tables just as well, and the save repeats itself.
    WriteBytes(tmp / "e.jww", b);
    Drawing d;
    // A drawing filled only by LoadHeader must save byte for byte like one whose tables were sized
    // in code.
    ASSERT_TRUE(d.LoadHeader(tmp.U16("e.jww")));
    ASSERT_TRUE(d.Save(tmp.U16("again.jww"), 700));
    EXPECT_EQ(ReadBytes(tmp / "again.jww"), b);
}

// A version-600 file has no image section: loading it with image reading on gives no images, and
// saving it as 700 adds only an image count of zero.
TEST(Save, Version600SavedAs700EndsWithAnEmptyImageSection) {
    TempFolder tmp;
    Drawing src;
    fixture::Build(src, false);
    ASSERT_TRUE(src.Save(tmp.U16("v600.jww"), 600));
    Drawing d;
    // The trailing slash is needed because the folder is used as a prefix of the image file names.
    d.imageFolder = Utf8ToStr(tmp.path().string() + "/");
    d.writeImageFiles = d.readImageTable = true;
    ASSERT_TRUE(Succeeded(d.Load(tmp.U16("v600.jww"))));
    EXPECT_EQ(d.images.size(), 0u);
    ASSERT_TRUE(d.Save(tmp.U16("v700.jww"), 700));
    // Saving the loaded drawing again as 600 gives the two files to compare.
    ASSERT_TRUE(d.Save(tmp.U16("v600.jww"), 600));
    const Bytes v600 = ReadBytes(tmp / "v600.jww"), v700 = ReadBytes(tmp / "v700.jww");
    EXPECT_EQ(Bytes(v700.begin() + 8, v700.begin() + 12), (Bytes{0xBC, 0x02, 0x00, 0x00}));
    // Versions 600 and 700 lay out everything else alike: only the count is added.
    EXPECT_EQ(v700.size(), v600.size() + 4);
    EXPECT_EQ(Bytes(v700.end() - 4, v700.end()), Bytes(4, 0));
}

// ---- Saving: complete or absent -----------------------------------------------------------

TEST(Save, IntoAFolderThatDoesNotExistCreatesNothing) {
    TempFolder tmp;
    Drawing d;
    fixture::SizeTables(d);
    const FileResult saved = d.Save(tmp.U16("no/such/folder/x.jww"), 700);
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.status, FileResult::Status::SaveFailed);
    EXPECT_TRUE(FolderNames(tmp.path()).empty());
}

// A disk that fills up after n bytes: the save fails and nothing remains
// under either the destination or a temporary name; an older file of the
// destination's name stays as it was.
TEST(Save, FullDiskLeavesNothingBehind) {
    TempFolder tmp;
    Drawing d;
    fixture::Build(d, false);
    ASSERT_TRUE(d.Save(tmp.U16("whole.jww"), 700));
    // The size of a full save, measured once and then removed, sets the limits below.
    const uint64_t size = fs::file_size(tmp / "whole.jww");
    fs::remove(tmp / "whole.jww");
    WriteBytes(tmp / "old.jww", BytesOf("older drawing"));
    // From no room at all up to one byte short; each limit must fail Save, a replacing Save and
    // SaveNew alike.
    for (uint64_t limit : {uint64_t{0}, uint64_t{1}, uint64_t{kEmptyHeaderSize}, size - 1}) {
        SCOPED_TRACE(limit);
        SaveFileOptions full;
        full.maxBytes = limit;
        const FileResult saved = d.Save(tmp.U16("new.jww"), 700, full);
        EXPECT_FALSE(saved);
        EXPECT_NE(saved.Describe(), "");
        // Replacing an existing file that cannot be written in full leaves the old contents in
        // place.
        EXPECT_FALSE(d.Save(tmp.U16("old.jww"), 700, full));
        std::u16string used;
        EXPECT_FALSE(d.SaveNew(tmp.U16("new.jww"), 700, &used, full));
        // Only the older file remains: no partial new file and no temporary one.
        EXPECT_EQ(FolderNames(tmp.path()), std::vector<std::string>{"old.jww"});
        EXPECT_EQ(ReadBytes(tmp / "old.jww"), BytesOf("older drawing"));
    }
    SaveFileOptions enough;
    // The limit is inclusive: a file of exactly maxBytes bytes is saved.
    enough.maxBytes = size;  // exactly enough
    EXPECT_TRUE(Succeeded(d.Save(tmp.U16("new.jww"), 700, enough)));
    EXPECT_EQ(fs::file_size(tmp / "new.jww"), size);
}

// Both ways of a new drawing into place: linking its unnamed file, and the
// hidden named file taken where linking is refused.
TEST(Save, ReplacesButFileOutNewTakesTheNextFreeName) {
    for (bool refuseLink : {false, true}) {
        SCOPED_TRACE(refuseLink);
        TempFolder tmp;
        Drawing d;
        fixture::SizeTables(d);
        SaveFileOptions options;
        // refuseLink true sets linkUnnamed off, so the save takes the hidden named file instead.
        options.linkUnnamed = !refuseLink;
        WriteBytes(tmp / "a.jww", BytesOf("first"));
        WriteBytes(tmp / "a~1.jww", BytesOf("second"));
        std::u16string used;
        ASSERT_TRUE(Succeeded(d.SaveNew(tmp.U16("a.jww"), 700, &used, options)));
        EXPECT_EQ(used, tmp.U16("a~2.jww"));
        EXPECT_EQ(ReadBytes(tmp / "a.jww"), BytesOf("first"));
        EXPECT_EQ(ReadBytes(tmp / "a~1.jww"), BytesOf("second"));
        // 16560 bytes, the size of an empty version-700 drawing.
        EXPECT_EQ(fs::file_size(tmp / "a~2.jww"), 16560u);
        ASSERT_TRUE(d.SaveNew(tmp.U16("b.jww"), 700, &used, options));
        EXPECT_EQ(used, tmp.U16("b.jww"));
        // The same drawing gives the same bytes whichever name SaveNew took.
        EXPECT_EQ(ReadBytes(tmp / "b.jww"), ReadBytes(tmp / "a~2.jww"));

        ASSERT_TRUE(d.Save(tmp.U16("a.jww"), 700, options));
        EXPECT_EQ(fs::file_size(tmp / "a.jww"), 16560u);
        // No hidden temporary file is left after either kind of save.
        EXPECT_EQ(FolderNames(tmp.path()), (std::vector<std::string>{"a.jww", "a~1.jww", "a~2.jww", "b.jww"}));
    }
}

// A process killed while it writes (here by the file-size limit's signal)
// leaves no file under the destination name: a replacing save only its hidden
// temporary file, a new drawing nothing at all.
TEST(Save, KilledMidSaveLeavesNoDestination) {
    for (bool replace : {true, false}) {
        SCOPED_TRACE(replace);
        TempFolder tmp;
        Drawing d;
        fixture::Build(d, false);
        // The child gets a copy of d and of the temporary folder's path, and only the parent
        // checks the results.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // No core file, so the killed child leaves nothing else behind.
            struct rlimit none {0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
            // With SIGXFSZ at its default action, a write past RLIMIT_FSIZE ends the process
            // instead of failing with an error the save could handle.
            std::signal(SIGXFSZ, SIG_DFL);
            // 4096 bytes is well below the 16560 of even an empty drawing, so every save goes past
            // the limit.
            struct rlimit small {4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &small);
            std::u16string used;
            if (replace) d.Save(tmp.U16("killed.jww"), 700);
            else d.SaveNew(tmp.U16("killed.jww"), 700, &used);
            ::_exit(0);  // not reached: the write beyond the limit kills the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        EXPECT_TRUE(NonHidden(tmp.path()).empty());
        const auto left = FolderNames(tmp.path());
        // When UnnamedFilesIn reports true for this folder, a new drawing's save leaves no file at
        // all.
        if (!replace && UnnamedFilesIn(tmp.path())) {
            EXPECT_TRUE(left.empty());
            continue;
        }
        ASSERT_EQ(left.size(), 1u);
        // The hidden temporary name starts with a dot and the destination's name, and does not end
        // in ".jww".
        EXPECT_EQ(left[0].rfind(".killed.jww.", 0), 0u) << left[0];
        EXPECT_NE(left[0].substr(left[0].size() - 4), ".jww");
    }
}

// ---- Round trips ------------------------------------------------------------------------------

namespace {

// Image contents made by Pattern: the photo is stored gzipped, the map as is.
const Bytes kPhotoJpg = Pattern(40000, 11);
const Bytes kMapPng = Pattern(5000, 12);

// A document that loads its images into a folder of its own.
struct Loaded {
    fs::path folder;
    Drawing doc;
    Loaded(const TempFolder& tmp, const std::string& name) : folder(tmp / name) {
        fs::create_directories(folder);
        doc.imageFolder = Utf8ToStr(folder.string() + "/");
        doc.writeImageFiles = doc.readImageTable = true;
    }
    ::testing::AssertionResult Load(const fs::path& file) {
        const FileResult loaded = doc.Load(Utf8ToStr(file.string()));
        if (loaded) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "load of " << file << ": " << loaded.Describe();
    }
    // As the batch run saves: UTF-16 strings when the source had them.
    ::testing::AssertionResult Save(const fs::path& file) {
        // The images are unpacked before saving.
        doc.UnpackImages();
        // kOptUnicode is set only when the source had UTF-16 strings, so each copy keeps its
        // string form.
        doc.SetSaveOptions(doc.hasUtf16Strings ? kOptUnicode : 0);
        const FileResult saved = doc.Save(Utf8ToStr(file.string()), 700);
        if (saved) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "save of " << file << ": " << saved.Describe();
    }
};

// Load, save as 700, load again: every kept field survives; saving that
// again changes nothing at all.
void ExpectRoundTrip(const TempFolder& tmp, const fs::path& source, Loaded& a) {
    ASSERT_TRUE(a.Load(source));
    // b and c load into folders of their own, next to a's.
    Loaded b(tmp, "b"), c(tmp, "c");
    ASSERT_TRUE(a.Save(tmp / "b.jww"));
    ASSERT_TRUE(b.Load(tmp / "b.jww"));
    EXPECT_TRUE(KeptFieldsEqual(a.doc, b.doc));
    ASSERT_TRUE(b.Save(tmp / "c.jww"));
    ASSERT_TRUE(c.Load(tmp / "c.jww"));
    EXPECT_TRUE(AllFieldsEqual(b.doc, c.doc));
    EXPECT_EQ(ReadBytes(tmp / "b.jww"), ReadBytes(tmp / "c.jww"));
}

struct FixtureCase {
    int32_t version;
    bool unicode;
};

class RoundTrip : public ::testing::TestWithParam<FixtureCase> {};

}  // namespace

// Each version saves the code-built drawing, then round-trips the saved file; version 700 alone
// also carries the images.
TEST_P(RoundTrip, FixtureDrawingKeepsEveryField) {
    const auto [version, unicode] = GetParam();
    TempFolder tmp;
    Loaded f(tmp, "f");
    fixture::Build(f.doc, unicode);
    {
        // Coordinates are kept as read, bit for bit: a negative zero and a NaN
        // with a payload among them.
        LineEntity odd = f.doc.lines.at(0);
        // A negative zero and a NaN with a payload compare unequal as doubles, so only a bitwise
        // comparison can find them kept.
        odd.start_x = -0.0;
        odd.end_y = std::bit_cast<double>(uint64_t{0x7FF8000000000123});
        f.doc.lines.push_back(odd);
        f.doc.drawOrder.push_back({kKindLine, static_cast<int32_t>(f.doc.lines.size()) - 1});
        // n1 is kept equal to the draw order's length after the copy is added.
        f.doc.header.n1 = static_cast<int32_t>(f.doc.drawOrder.size());
    }
    const Bytes photoGz = Gzip(kPhotoJpg);
    WriteBytes(f.folder / "photo.jpg.gz", photoGz);
    WriteBytes(f.folder / "map.png", kMapPng);
    // unused.png is listed in the images but does not survive the round trip, as the checks below
    // show.
    WriteBytes(f.folder / "unused.png", kMapPng);
    const auto photoSize = static_cast<int32_t>(photoGz.size()), mapSize = static_cast<int32_t>(kMapPng.size());
    f.doc.images = {{u"photo.jpg.gz", photoSize, false}, {u"map.png", mapSize, false}, {u"unused.png", mapSize, false}};
    f.doc.SetSaveOptions(unicode ? kOptUnicode : 0);
    ASSERT_TRUE(Succeeded(f.doc.Save(tmp.U16("source.jww"), version)));

    Loaded a(tmp, "a");
    ExpectRoundTrip(tmp, tmp / "source.jww", a);
    EXPECT_EQ(a.doc.header.jwVer, version);
    EXPECT_EQ(a.doc.hasUtf16Strings, unicode);
    // The fixture has three definitions, only two of them reached from the drawing.
    EXPECT_EQ(a.doc.blockDefs.size(), 3u);  // the unreached one is in the file
    EXPECT_EQ(a.doc.reachedBlockDefCount, 2);
    if (version == 700) {
        // Straight from the code-filled document, too.
        EXPECT_TRUE(KeptFieldsEqual(f.doc, a.doc));
        EXPECT_EQ(a.doc.images.size(), 2u);
        EXPECT_EQ(ReadBytes(tmp / "b" / "photo.jpg.gz"), photoGz);
        // Loading b wrote photo.jpg, the unpacked contents of photo.jpg.gz, next to the gzipped
        // file.
        EXPECT_EQ(ReadBytes(tmp / "b" / "photo.jpg"), kPhotoJpg);
        EXPECT_EQ(ReadBytes(tmp / "b" / "map.png"), kMapPng);
        EXPECT_FALSE(fs::exists(tmp / "b" / "unused.png"));
    } else {
        EXPECT_EQ(a.doc.images.size(), 0u);
    }
}

// Seven versions with plain strings, and UTF-16 strings for 600 and 700 only.
INSTANTIATE_TEST_SUITE_P(Versions, RoundTrip,
                         ::testing::Values(FixtureCase{220, false}, FixtureCase{230, false}, FixtureCase{300, false},
                                           FixtureCase{351, false}, FixtureCase{420, false}, FixtureCase{600, false},
                                           FixtureCase{700, false}, FixtureCase{600, true}, FixtureCase{700, true}),
                         [](const auto& info) { return testnames::Version(info.param.version, info.param.unicode); });

// Runs the same round trip on each .jww file in the corpus folder, and skips when there is no such
// folder.
TEST(RoundTrip, EveryCorpusDrawingKeepsEveryField) {
    const fs::path corpus = MORVANE_CORPUS_DIR;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".jww") continue;
        SCOPED_TRACE(entry.path().filename().string());
        // Each drawing gets its own temporary folder, named by its count, so image files from
        // different drawings never mix.
        TempFolder tmp(std::to_string(seen++));
        Loaded a(tmp, "a");
        ExpectRoundTrip(tmp, entry.path(), a);
    }
    // A corpus folder without a single .jww file fails the test rather than passing with nothing
    // checked.
    EXPECT_GT(seen, 0);
}
