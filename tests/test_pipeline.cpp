// Loading and saving at once (ConvertStreamed): the entity section is saved on a
// second thread while it is read. Its output must equal, byte for byte, that
// of Load followed by SaveNew, also on the paths where the streamed
// bytes cannot stand: a UTF-16 string met in the entity list (the save starts
// again) or after it (ordinary save), block numbers that the definitions read
// later change (patched in the file), and loads or saves that fail. The block
// tree is made on either thread, whichever comes to it first.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "jww/ByteWriter.h"
#include "tests/DrawingFixture.h"
#include "tests/TempFolder.h"
#include "tests/FileResultChecks.h"

namespace morvane {
namespace {

struct Saved {
    std::string bytes;
    size_t headerEnd = 0, entitiesEnd = 0;
};

// The whole file of `d` in version 700, written section by section as it
// stands (no block tree is made: the definitions' ref_flag decide), with its
// section ends.
Saved WriteWhole(Drawing& d) {
    ByteWriter w;
    ClassMap map;
    Saved out;
    d.WriteHeader(w, 700);
    out.headerEnd = w.written();
    d.WriteEntitySection(w, 700, map);
    out.entitiesEnd = w.written();
    d.WriteBlockDefSection(w, 700, map);
    std::string why;
    d.WriteBindImageSection(w, why);
    out.bytes.assign(w.bytes().begin(), w.bytes().end());
    return out;
}

// The fixture drawing as saved with output option `opt`, with its section ends.
Saved SaveFixture(int opt) {
    Drawing d;
    fixture::Build(d, false);  // the same objects in both forms: only the option differs
    // An insert of a number no definition has: saved as the count of saved definitions.
    fixture::Seed s;
    fixture::AddBlock(d, fixture::Insert(77, s));
    d.SetSaveOptions(opt);
    return WriteWhole(d);
}

// Sources: Shift_JIS up to a point, UTF-16 from there on. The class map of the
// entity section and the definitions does not depend on the string form, so
// sections of the two saves can be joined.
std::string Joined(const Saved& ansi, const Saved& wide, bool fromEntities) {
    const size_t a = fromEntities ? ansi.headerEnd : ansi.entitiesEnd;
    const size_t w = fromEntities ? wide.headerEnd : wide.entitiesEnd;
    return ansi.bytes.substr(0, a) + wide.bytes.substr(w);
}

// The bytes of Load followed by SaveNew, saved as ref.jww.
std::string Reference(const TempFolder& t, const std::filesystem::path& src, bool unicode, int32_t ver = 700) {
    Drawing d;
    EXPECT_TRUE(d.Load(Utf8ToStr(src.string())));
    d.SetSaveOptions(d.hasUtf16Strings || unicode ? kOptUnicode : 0);
    EXPECT_TRUE(d.SaveNew(t.U("ref.jww"), ver, nullptr));
    return ReadFile(t.path() / "ref.jww");
}

// A drawing's block tree, one line a node.
std::vector<std::string> TreeOf(const Drawing& d) {
    std::vector<std::string> nodes;
    for (const BlockTreeNode& n : d.blockTree)
        nodes.push_back(std::to_string(n.parent) + " " + std::to_string(n.level) + " " + std::to_string(n.no) + " " +
                        std::to_string(n.defno) + " " + StrToUtf8(n.name) + " " + std::to_string(n.x) + " " +
                        std::to_string(n.y) + " " + std::to_string(n.r1) + " " + std::to_string(n.r2) + " " +
                        std::to_string(n.r3) + " " + std::to_string(n.r4));
    return nodes;
}

std::vector<std::string> ReferenceTree(const std::filesystem::path& src) {
    Drawing d;
    EXPECT_TRUE(d.Load(Utf8ToStr(src.string())));
    return TreeOf(d);
}

// ConvertStreamed of `src` into out.jww of `t`.
FileResult Streamed(Drawing& d, const TempFolder& t, const std::filesystem::path& src, const StreamOptions& g,
                    const std::function<void()>& afterHeader = [] {},
                    const std::function<void()>& afterLoad = [] {}, std::u16string* savedAs = nullptr,
                    bool unicode = false, int32_t ver = 700, const SaveFileOptions& file = {}) {
    return d.ConvertStreamed(Utf8ToStr(src.string()), t.U("out.jww"), ver, unicode, afterHeader, afterLoad, savedAs,
                             g, file);
}

// The second thread for a drawing of any size, handed `step` objects at a time.
StreamOptions Every(uint32_t publish, uint32_t batch) { return {0, publish, batch}; }
// The same, with the block tree made on the second thread.
StreamOptions TreeOnSecond(StreamOptions g) {
    g.treeOnSaveThread = true;
    return g;
}

size_t FilesBesideSource(const TempFolder& t) {
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(t.path())) files += e.path().filename() != "src.jww";
    return files;
}

TEST(Pipeline, OutputEqualsLoadThenSave) {
    const Saved ansi = SaveFixture(0), wide = SaveFixture(kOptUnicode);
    const struct {
        const char* name;
        std::string bytes;
        bool unicode;  // the "write UTF-16" setting
    } sources[] = {
        {"shift_jis", ansi.bytes, false},          // block numbers patched after the load
        {"shift_jis, UTF-16 asked", ansi.bytes, true},
        {"utf16 from the header", wide.bytes, false},
        {"utf16 from the entity list", Joined(ansi, wide, true), false},   // the save starts again
        {"utf16 from the definitions", Joined(ansi, wide, false), false},  // ordinary save after the load
        // Room is reserved for a copy as large as the source: the output,
        // smaller here, must end where its last byte was written.
        {"bytes after the last section", ansi.bytes + std::string(5000, '\x55'), false},
    };
    // One object per publication and batch, a few (once more with the block
    // tree made on the second thread), the default, and the default size
    // threshold (no second thread for this small drawing).
    const StreamOptions steps[] = {Every(1, 1), Every(3, 2), TreeOnSecond(Every(3, 2)), Every(4096, 4096),
                                   StreamOptions{}};
    for (const auto& src : sources) {
        for (const StreamOptions& g : steps) {
            SCOPED_TRACE(std::string(src.name) + ", from " + std::to_string(g.minBytes) + " bytes, publish " +
                         std::to_string(g.publishEvery) + ", batch " + std::to_string(g.batch) +
                         (g.treeOnSaveThread ? ", tree on the second thread" : ""));
            TempFolder t;
            const auto path = t.Write("src.jww", src.bytes);
            const std::string expected = Reference(t, path, src.unicode);
            Drawing d;
            bool headerSeen = false, loadSeen = false;
            std::u16string savedAs;
            const auto result = Streamed(d, t, path, g, [&] { headerSeen = true; }, [&] { loadSeen = true; },
                                         &savedAs, src.unicode);
            ASSERT_TRUE(Succeeded(result));
            EXPECT_TRUE(headerSeen && loadSeen);
            EXPECT_EQ(savedAs, t.U("out.jww"));
            EXPECT_TRUE(ReadFile(t.path() / "out.jww") == expected);
            // The tree is the plain load's, whichever thread made it.
            const std::vector<std::string> tree = ReferenceTree(path);
            EXPECT_FALSE(tree.empty());
            EXPECT_EQ(TreeOf(d), tree);
        }
    }
}

// An older output version changes the object count: below 420 a dimension
// with SXF data goes out as seven objects, and before 700 there is no image
// section. The count written must be that of the objects that follow.
TEST(Pipeline, OlderOutputVersionsEqualLoadThenSave) {
    const std::string source = SaveFixture(0).bytes;
    for (int32_t ver : {300, 351, 420, 600}) {
        SCOPED_TRACE("version " + std::to_string(ver));
        TempFolder t;
        const auto path = t.Write("src.jww", source);
        const std::string expected = Reference(t, path, false, ver);
        Drawing d;
        ASSERT_TRUE(Succeeded(Streamed(d, t, path, Every(1, 1), [] {}, [] {}, nullptr, false, ver)));
        EXPECT_TRUE(ReadFile(t.path() / "out.jww") == expected);
    }
}

// A header change made after the header is read reaches the output.
TEST(Pipeline, AfterHeaderChangesAreSaved) {
    TempFolder t;
    const auto path = t.Write("src.jww", SaveFixture(0).bytes);
    Drawing d;
    ASSERT_TRUE(Succeeded(Streamed(d, t, path, Every(1, 1), [&] { d.header.strMemo = u"新しいメモ"; })));
    Drawing back;
    ASSERT_TRUE(back.Load(t.U("out.jww")));
    EXPECT_EQ(back.header.strMemo, u"新しいメモ");
}

// A load that fails, in the entity list or after it, leaves no file at all
// (neither the destination nor a temporary one); so does a save that fails.
TEST(Pipeline, FailuresLeaveNothing) {
    const Saved ansi = SaveFixture(0);
    uint64_t outputSize = 0;
    {
        TempFolder t;
        outputSize = Reference(t, t.Write("src.jww", ansi.bytes), false).size();
    }
    const struct {
        const char* name;
        std::string bytes;
        uint64_t writeLimit;
        FileResult::Status expected;
    } cases[] = {
        {"cut in the entity list", ansi.bytes.substr(0, (ansi.headerEnd + ansi.entitiesEnd) / 2), UINT64_MAX,
         FileResult::Status::LoadFailed},
        {"cut in the definitions", ansi.bytes.substr(0, ansi.entitiesEnd + 10), UINT64_MAX,
         FileResult::Status::LoadFailed},
        {"disk full in the entity list", ansi.bytes, ansi.headerEnd + 20, FileResult::Status::SaveFailed},
        {"disk full at the end", ansi.bytes, outputSize - 2, FileResult::Status::SaveFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder t;
        const auto path = t.Write("src.jww", c.bytes);
        Drawing d;
        SaveFileOptions full;
        full.maxBytes = c.writeLimit;
        const FileResult result = Streamed(d, t, path, Every(1, 1), [] {}, [] {}, nullptr, false, 700, full);
        EXPECT_EQ(result.status, c.expected);
        EXPECT_FALSE(result.Describe().empty());
        EXPECT_EQ(FilesBesideSource(t), 0u);
    }
}

// A drawing that another program cuts short while it is read, behind the
// bytes the reader already holds: the load fails where the file ended, and
// says so rather than naming whatever record the parse was at, with the
// entity list saved beside the load or after it. The cuts fall inside the entity list,
// at the start of the definitions and near the end of the file.
TEST(Pipeline, DrawingCutShortWhileReadFailsTheLoad) {
    Drawing src;
    fixture::Build(src, false);
    fixture::Seed s;
    for (int i = 0; i < 40000; ++i) fixture::AddLine(src, fixture::Line(1, 2, s));  // beyond the first buffer
    const Saved ansi = WriteWhole(src);
    const uint64_t size = ansi.bytes.size();
    ASSERT_GT(ansi.entitiesEnd, uint64_t{1} << 20);
    for (const uint64_t cut : {uint64_t{1} << 20 | 1000, ansi.entitiesEnd, ansi.entitiesEnd + 10, size - 100}) {
        for (const StreamOptions& g : {Every(4096, 4096), StreamOptions{}}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + ", from " + std::to_string(g.minBytes) + " bytes");
            TempFolder t;
            const auto path = t.Write("src.jww", ansi.bytes);
            Drawing d;
            const FileResult result = Streamed(d, t, path, g, [&] { std::filesystem::resize_file(path, cut); });
            EXPECT_EQ(result.status, FileResult::Status::LoadFailed);
            EXPECT_EQ(result.Describe(),
                      std::string(kFileIoError) + ": the file was cut short or could not be read while it was loaded" +
                          " at byte " + std::to_string(cut));
            EXPECT_EQ(FilesBesideSource(t), 0u);
        }
    }
}

// Nesting that outgrows the tree's bound fails the load alike whether the
// save thread or the load made the tree (whichever came to it first), and
// leaves nothing. The definitions: 40 holds 3000 inserts of 41, which holds
// 3000 inserts of 42; the drawing inserts 40.
TEST(Pipeline, TreeOutgrowingItsBoundFailsTheLoad) {
    Drawing src;
    fixture::Build(src, false);
    fixture::Seed s;
    for (uint32_t n : {40u, 41u, 42u}) {
        BlockDef def = fixture::Definition(n, u"入れ子", s);
        if (n < 42)
            for (int i = 0; i < 3000; ++i) fixture::AddBlock(def, fixture::Insert(n + 1, s));
        fixture::AddDefinition(src, std::move(def));
    }
    fixture::AddBlock(src, fixture::Insert(40, s));
    for (size_t i = 0; i < src.blockDefs.size(); ++i) {
        src.blockDefs[i].ref_flag = true;
        src.blockDefs[i].ref_no = static_cast<int32_t>(i);
    }
    src.reachedBlockDefCount = static_cast<int32_t>(src.blockDefs.size());
    const std::string bytes = WriteWhole(src).bytes;

    TempFolder t;
    const auto path = t.Write("src.jww", bytes);
    Drawing loaded;
    const FileResult loadedResult = loaded.Load(Utf8ToStr(path.string()));
    ASSERT_FALSE(loadedResult);
    const std::string expected = loadedResult.Describe();
    EXPECT_NE(expected.find(std::to_string(kMaxBlockTreeNodes)), std::string::npos) << expected;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Drawing d;
        const FileResult result = Streamed(d, t, path, round % 2 ? Every(1, 1) : TreeOnSecond(Every(1, 1)));
        EXPECT_EQ(result.status, FileResult::Status::LoadFailed);
        EXPECT_EQ(result.Describe(), expected);
        EXPECT_TRUE(d.blockTree.empty());
        EXPECT_EQ(FilesBesideSource(t), 0u);
    }
}

// Work after the load that fails (it throws) leaves no file either, although
// the save may have written the whole drawing by then.
TEST(Pipeline, FailureAfterTheLoadLeavesNothing) {
    TempFolder t;
    const auto path = t.Write("src.jww", SaveFixture(0).bytes);
    Drawing d;
    EXPECT_THROW(Streamed(d, t, path, Every(1, 1), [] {}, [] { throw std::runtime_error("after the load"); }),
                 std::runtime_error);
    EXPECT_EQ(FilesBesideSource(t), 0u);
}

// The name is taken when the file is complete: a drawing of that name made
// meanwhile is kept, and the output takes the next free name.
TEST(Pipeline, NameTakenMeanwhileIsKept) {
    TempFolder t;
    const auto path = t.Write("src.jww", SaveFixture(0).bytes);
    Drawing d;
    std::u16string savedAs;
    ASSERT_TRUE(Succeeded(Streamed(d, t, path, Every(1, 1), [] {}, [&] { t.Write("out.jww", "someone else's"); },
                                   &savedAs)));
    EXPECT_EQ(ReadFile(t.path() / "out.jww"), "someone else's");
    EXPECT_NE(savedAs, t.U("out.jww"));
    Drawing back;
    EXPECT_TRUE(back.Load(savedAs));
}

// The drawings saved by the CAD program, each in both string forms, with the
// second thread handed a few objects at a time.
TEST(Pipeline, EveryCorpusDrawingComesOutAsLoadThenSave) {
    const std::filesystem::path corpus = MORVANE_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() != ".jww") continue;
        ++seen;
        for (bool unicode : {false, true}) {
            SCOPED_TRACE(entry.path().filename().string() + (unicode ? ", UTF-16" : ""));
            TempFolder t;
            const std::string expected = Reference(t, entry.path(), unicode);
            Drawing d;
            ASSERT_TRUE(Succeeded(Streamed(d, t, entry.path(), Every(64, 32), [] {}, [] {}, nullptr, unicode)));
            EXPECT_TRUE(ReadFile(t.path() / "out.jww") == expected);
        }
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace morvane
