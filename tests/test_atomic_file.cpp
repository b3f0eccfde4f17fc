// AtomicFile: the file appears under its name complete or not at all, and no
// temporary file stays behind either way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/AtomicFile.h"
#include "support/Encoding.h"
#include "tests/TempFolder.h"

using namespace morvane;
namespace fs = std::filesystem;

namespace {

// Every name in the folder, hidden ones included, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes `text` through an AtomicFile; with `commit` false the file is
// dropped after the bytes are written, as a save that fails midway drops it.
bool WriteThrough(const fs::path& target, AtomicFile::Mode mode, const std::string& text, bool commit,
                  std::u16string& used, const AtomicFile::Options& options = {}) {
    AtomicFile file;
    std::string why;
    if (!file.Create(Utf8ToStr(target.string()), mode, why, options)) return false;
    EXPECT_TRUE(WriteAll(file.fd(), text.data(), text.size()));
    if (!commit) return false;
    EXPECT_TRUE(file.Finish(why)) << why;
    return file.Commit(used, why);
}

struct Case {
    const char* name;
    AtomicFile::Mode mode;
    bool taken;       // a file of the target's name exists
    bool commit;      // false: dropped midway
    bool linkUnnamed;
    std::vector<std::string> names;  // the folder afterwards
    std::string targetText;          // what the target name holds afterwards
};

}  // namespace

TEST(AtomicFile, ReplacesOrTakesTheNextNameAndLeavesNoTemporaryFile) {
    using M = AtomicFile::Mode;
    const Case cases[] = {
        {"replace, new", M::Replace, false, true, true, {"a.jww"}, "new"},
        {"replace, taken", M::Replace, true, true, true, {"a.jww"}, "new"},
        {"never replace, new", M::NeverReplace, false, true, true, {"a.jww"}, "new"},
        {"never replace, taken", M::NeverReplace, true, true, true, {"a.jww", "a~1.jww"}, "old"},
        {"never replace, taken, no link", M::NeverReplace, true, true, false, {"a.jww", "a~1.jww"}, "old"},
        {"never replace, new, no link", M::NeverReplace, false, true, false, {"a.jww"}, "new"},
        {"replace, dropped midway", M::Replace, true, false, true, {"a.jww"}, "old"},
        {"never replace, dropped midway", M::NeverReplace, false, false, true, {}, ""},
        {"never replace, dropped midway, no link", M::NeverReplace, true, false, false, {"a.jww"}, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        const fs::path target = tmp.path() / "a.jww";
        if (c.taken) tmp.Write("a.jww", "old");
        AtomicFile::Options options;
        options.linkUnnamed = c.linkUnnamed;
        std::u16string used;
        EXPECT_EQ(WriteThrough(target, c.mode, "new", c.commit, used, options), c.commit);
        EXPECT_EQ(Names(tmp.path()), c.names);
        if (!c.names.empty()) {
            EXPECT_EQ(ReadFile(target), c.targetText);
        }
        if (c.commit) {
            const fs::path written = fs::path(StrToUtf8(used));
            EXPECT_EQ(ReadFile(written), "new");
            EXPECT_EQ(written.filename(), c.mode == M::NeverReplace && c.taken ? "a~1.jww" : "a.jww");
        }
    }
}

// The name is taken while the file is written: the other file stays, and
// the new one takes the next free name.
TEST(AtomicFile, NeverReplaceKeepsAFileMadeMeanwhile) {
    for (bool linkUnnamed : {true, false}) {
        SCOPED_TRACE(linkUnnamed);
        TempFolder tmp;
        AtomicFile file;
        AtomicFile::Options options;
        options.linkUnnamed = linkUnnamed;
        std::string why;
        ASSERT_TRUE(file.Create(tmp.U("a.jww"), AtomicFile::Mode::NeverReplace, why, options)) << why;
        ASSERT_TRUE(WriteAll(file.fd(), "new", 3));
        tmp.Write("a.jww", "someone else's");
        tmp.Write("a~1.jww", "another");
        std::u16string used;
        ASSERT_TRUE(file.Finish(why) && file.Commit(used, why)) << why;
        EXPECT_EQ(used, tmp.U("a~2.jww"));
        EXPECT_EQ(ReadFile(tmp.path() / "a.jww"), "someone else's");
        EXPECT_EQ(ReadFile(tmp.path() / "a~2.jww"), "new");
        EXPECT_EQ(Names(tmp.path()), (std::vector<std::string>{"a.jww", "a~1.jww", "a~2.jww"}));
    }
}

// A replaced file's permissions carry over; a new one gets the mode asked
// for; a link planted under the target's name is replaced, never followed.
TEST(AtomicFile, PermissionsAndLinks) {
    TempFolder tmp;
    const fs::path target = tmp.path() / "settings.dat";
    AtomicFile::Options options;
    options.sync = true;
    options.newFileMode = 0640;
    std::u16string used;
    ASSERT_TRUE(WriteThrough(target, AtomicFile::Mode::Replace, "one", true, used, options));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_TRUE(WriteThrough(target, AtomicFile::Mode::Replace, "two", true, used, options));
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFile(target), "two");

    tmp.Write("elsewhere", "untouched");
    fs::remove(target);
    fs::create_symlink(tmp.path() / "elsewhere", target);
    ASSERT_TRUE(WriteThrough(target, AtomicFile::Mode::Replace, "three", true, used, options));
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(ReadFile(target), "three");
    EXPECT_EQ(ReadFile(tmp.path() / "elsewhere"), "untouched");
}

TEST(AtomicFile, MissingFolderCreatesNothing) {
    for (auto mode : {AtomicFile::Mode::Replace, AtomicFile::Mode::NeverReplace}) {
        TempFolder tmp;
        AtomicFile file;
        std::string why;
        EXPECT_FALSE(file.Create(tmp.U("no/such/a.jww"), mode, why));
        EXPECT_NE(why.find("cannot create the file"), std::string::npos) << why;
        EXPECT_TRUE(Names(tmp.path()).empty());
    }
}
