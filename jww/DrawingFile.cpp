// Whole-file load and save: the sections of a JWW file run in their fixed
// order (header, entities, block definitions, and from version 700 the bound
// images), every error on the way turned into a failed FileResult that tells
// why. The load with the save beside it is StreamedConversion.cpp.
//
// Saving never shows a half-written drawing: the file is written through an
// AtomicFile, which appears under its name complete or not at all. A save that
// fails, or a process killed midway, leaves nothing under the destination name.
#include <cerrno>
#include <optional>

#include "jww/Drawing.h"
#include "jww/EntityList.h"
#include "jww/FileSteps.h"
#include "support/AtomicFile.h"
#include "support/Encoding.h"
#include "support/FileHandle.h"
#include "support/Paths.h"
#include "support/Text.h"

namespace morvane {

using filesteps::Guarded;
using filesteps::NoOffset;
using filesteps::Note;
using filesteps::Recorder;

namespace {

constexpr std::u16string_view kCrLf = u"\r\n";
constexpr auto kLoadFailed = FileResult::Status::LoadFailed;
constexpr auto kSaveFailed = FileResult::Status::SaveFailed;

std::unique_ptr<ByteReader> OpenDrawing(const std::u16string& FName, int& err) {
    err = 0;
    auto r = ByteReader::OpenFile(NativePath(FName), &err);
    if (!r && err == 0) err = EIO;
    return r;
}

// The memo's first line goes to line1, everything behind the first CR LF
// (further CR LF pairs included) to line2.
void SplitMemo(const std::u16string& memo, std::u16string& line1, std::u16string& line2) {
    int i = StrIndexOf(kCrLf, memo);
    if (i < 0) {
        line1 = memo;
        line2.clear();
    } else {
        line1 = StrMid(memo, 0, i);
        line2 = StrFrom(memo, i + 2);
    }
}

// A file that lost bytes while it was read (another program cut it short, or
// its storage failed) fails the load where they began, whatever the sections
// made of the bytes before, a failure of their own included.
FileResult LostInput(const ByteReader& r) {
    FileResult lost;
    Note(lost, kLoadFailed, kFileIoError, "the file was cut short or could not be read while it was loaded",
         r.failedAt());
    return lost;
}

}  // namespace

std::string FileResult::Describe() const {
    if (*this) return {};
    std::string s = message;
    if (!detail.empty()) s += ": " + detail;
    if (offset) s += " at byte " + std::to_string(*offset);
    return s;
}

// ---- Loading ------------------------------------------------------------------------

FileResult Drawing::Load(const std::u16string& FName) { return LoadStreaming(FName, nullptr, nullptr); }

FileResult Drawing::LoadStreaming(const std::u16string& FName, entitylist::EntityStream* stream,
                                  const std::function<void()>& afterHeader) {
    return LoadFrom([&](int& err) { return OpenDrawing(FName, err); }, stream, afterHeader);
}

FileResult Drawing::LoadBytes(std::span<const uint8_t> bytes) {
    return LoadFrom(
        [&](int& err) {
            err = 0;
            return std::make_unique<ByteReader>(bytes);
        },
        nullptr, nullptr);
}

FileResult Drawing::LoadFrom(const std::function<std::unique_ptr<ByteReader>(int& err)>& open,
                             entitylist::EntityStream* stream, const std::function<void()>& afterHeader) {
    using entitylist::EntityStream;
    Reset();
    FileResult result;
    const auto fail = Recorder(result, kLoadFailed);
    bool opened = false;
    bool headerRead = false;
    std::unique_ptr<ByteReader> r;
    Guarded(
        [&] {
            int err = 0;
            r = open(err);
            if (!r) return fail(kFileIoError, ErrnoText("cannot open the file", err), std::nullopt);
            opened = true;
            if (FileResult header = ReadHeader(*r); !header) {
                result = std::move(header);
                return;
            }
            headerRead = true;
            SplitMemo(header.strMemo, memoLine1, memoLine2);
            if (afterHeader) afterHeader();
            ClassMap map;
            ReadEntitySection(*r, map, stream);
            ReadBlockDefSection(*r, map);
            if (stream) stream->Raise(EntityStream::kBlocksDone);
            if (header.jwVer >= kVerImages) ReadBindImageSection(*r);
        },
        fail, [&]() -> std::optional<uint64_t> { return r ? std::optional<uint64_t>(r->position()) : std::nullopt; });
    if (r && r->inputFailed()) result = LostInput(*r);
    r.reset();
    // The tree describes whatever was read, also after a failure; only a file
    // rejected by its header gets none. A tree that would outgrow its bound
    // (blocks that insert themselves) fails the load; no byte offset, as the
    // fault is not in one place of the file.
    if (headerRead || !opened) {
        if (stream && stream->treeOnSaveThread &&
            (stream->progress.load(std::memory_order_acquire) & EntityStream::kBlocksDone)) {
            // The save thread takes the tree unless it stops short of it.
            stream->WaitFor(EntityStream::kTreeClaimed | EntityStream::kWriterStopped);
        }
        if (stream && !stream->ClaimTree()) {
            // The save thread makes it (it raises kTreeDone whatever happens).
            stream->WaitFor(EntityStream::kTreeDone);
            const FileResult& tree = stream->treeResult;
            if (!tree)
                Note(result, kLoadFailed, tree.message.empty() ? kFileIoError : tree.message.c_str(), tree.detail,
                     std::nullopt);
        } else {
            Guarded([&] { BuildBlockTree(); },
                    [&](const char* m, std::string d, std::optional<uint64_t>) { fail(m, std::move(d), std::nullopt); },
                    NoOffset);
        }
    }
    return result;
}

FileResult Drawing::LoadHeader(const std::u16string& FName) {
    Reset();
    FileResult result;
    const auto fail = Recorder(result, kLoadFailed);
    Guarded(
        [&] {
            int err = 0;
            auto r = OpenDrawing(FName, err);
            if (!r) return fail(kFileIoError, ErrnoText("cannot open the file", err), std::nullopt);
            result = ReadHeader(*r);
            if (r->inputFailed()) result = LostInput(*r);
        },
        fail, NoOffset);
    return result;
}

// True when the file begins with the signature and a version of 220 to 700.
// A file that ends inside the version field is not a drawing.
bool Drawing::IsJwwFile(const std::u16string& FName) const {
    try {
        int err = 0;
        auto r = OpenDrawing(FName, err);
        if (!r) return false;
        uint8_t sig[kSignature.size()] = {};
        if (r->read(sig, sizeof sig) != sizeof sig) return false;
        if (AnsiBytesToStr(sig, sizeof sig) != kSignature) return false;
        size_t got = 0;
        int32_t ver = r->value<int32_t>(0, &got);
        return got == sizeof ver && ver >= kMinVersion && ver <= kMaxVersion;
    } catch (...) {
        return false;
    }
}

void Drawing::SetSaveOptions(int n) { saveOptions = (n >= 0 && n <= 63) ? n : 0; }

// ---- Saving ---------------------------------------------------------------------------

FileResult Drawing::Save(const std::u16string& FName, int32_t Ver, const SaveFileOptions& options) {
    return SaveTo(FName, Ver, true, nullptr, options);
}

FileResult Drawing::SaveNew(const std::u16string& FName, int32_t Ver, std::u16string* savedAs,
                            const SaveFileOptions& options) {
    return SaveTo(FName, Ver, false, savedAs, options);
}

FileResult Drawing::SaveTo(const std::u16string& FName, int32_t Ver, bool replace, std::u16string* savedAs,
                           const SaveFileOptions& options) {
    FileResult result;
    const auto fail = Recorder(result, kSaveFailed);
    Guarded(
        [&] {
            AtomicFile file;
            std::string why;
            const auto mode = replace ? AtomicFile::Mode::Replace : AtomicFile::Mode::NeverReplace;
            if (!file.Create(FName, mode, why, filesteps::FileOptions(options)))
                return fail(kFileIoError, why, std::nullopt);
            ByteWriter w(file.fd());
            w.failAfter(options.maxBytes);
            ClassMap map;
            WriteHeader(w, Ver);
            WriteEntitySection(w, Ver, map);
            WriteBlockDefSection(w, Ver, map);
            if (Ver >= kVerImages && !WriteBindImageSection(w, why)) return fail(kFileIoError, why, std::nullopt);
            if (!w.flush()) return fail(kFileIoError, ErrnoText("writing the file failed", w.error()), std::nullopt);
            std::u16string used;
            if (!file.Finish(why) || !file.Commit(used, why)) return fail(kFileIoError, why, std::nullopt);
            if (savedAs) *savedAs = std::move(used);
        },
        fail, NoOffset);
    return result;
}

}  // namespace morvane
