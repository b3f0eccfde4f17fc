// Drawing::ConvertStreamed: the load of one drawing with its save beside it.
// For a large drawing the save starts on a second thread as soon as the load
// has read the entity count, and writes the entity list while the load reads
// it; the rest of the file follows once the load is done. The steps:
//
//   StartBesideLoad  (load thread, at the entity count) makes the header in
//                    both string forms and starts the save thread
//   SaveBesideLoad   (save thread) writes the header and the entity list as
//                    it is published, starting again in UTF-16 when such a
//                    string turns up
//   MakeTree         (save thread) makes the block tree once the definitions
//                    are read, unless the load came to it first
//   WriteRest        (save thread, after the load) the definitions, the
//                    images, the block numbers patched, the file finished
//   Finish           (load thread) names the file, or saves the ordinary way
//                    when the streamed bytes cannot stand
//
// Small drawings, and outputs below version 420 (where a dimension with SXF
// data goes out as seven objects, so that the count written ahead of the list
// is not the list's own), are saved after the load.
#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

#include "jww/EntityList.h"
#include "jww/FileSteps.h"
#include "support/AtomicFile.h"
#include "support/FileHandle.h"

namespace morvane {

using entitylist::EntityStream;
using filesteps::Guarded;
using filesteps::NoOffset;
using filesteps::Note;

namespace {

constexpr auto kLoadFailed = FileResult::Status::LoadFailed;
constexpr auto kSaveFailed = FileResult::Status::SaveFailed;

// Patches closer together than this are read and written back as one run.
constexpr uint64_t kPatchWindow = uint64_t{1} << 20;

// Gives the inserts, written with their stored numbers before the definitions
// were read, the numbers the definitions give them, in the finished file.
bool PatchBlockNumbers(int fd, const entitylist::ObjectWriter::NumberPatches& patches,
                       const entitylist::BlockNumberMap& numbers, std::string& why) {
    std::vector<uint8_t> buf;
    size_t i = 0;
    while (i < patches.size()) {
        if (numbers(patches[i].number) == patches[i].number) {
            ++i;
            continue;
        }
        const uint64_t start = patches[i].offset;
        size_t j = i;
        while (j < patches.size() && patches[j].offset + 4 - start <= kPatchWindow) ++j;
        const size_t length = static_cast<size_t>(patches[j - 1].offset + 4 - start);
        buf.resize(length);
        if (!ReadAt(fd, buf.data(), length, start)) {
            why = ErrnoText("reading the file back failed", errno);
            return false;
        }
        for (size_t k = i; k < j; ++k) {
            const uint32_t mapped = numbers(patches[k].number);
            std::memcpy(buf.data() + (patches[k].offset - start), &mapped, 4);
        }
        if (!WriteAt(fd, buf.data(), length, start)) {
            why = ErrnoText("writing the file failed", errno);
            return false;
        }
        i = j;
    }
    return true;
}

// How the save thread ended.
enum class SaverEnd {
    Written,   // the whole file is written and finished, to be named
    Ordinary,  // the streamed bytes cannot stand: saved the ordinary way after the load
    Failed,    // the save failed (failure tells why)
    Dropped,   // the load failed: nothing to save
};

// The save side of one conversion. Whatever way the conversion is left, the
// save thread is told that the load is over and is waited for.
class StreamedSave {
public:
    StreamedSave(Drawing& doc, const std::u16string& dest, int32_t ver, bool unicode, const StreamOptions& options,
                 const SaveFileOptions& file)
        : doc_(doc), dest_(dest), ver_(ver), unicode_(unicode), options_(options), fileOptions_(file) {
        options_.publishEvery = std::max<uint32_t>(options_.publishEvery, 1);
        options_.batch = std::max<uint32_t>(options_.batch, 1);
        stream.publishEvery = options_.publishEvery;
        stream.onCount = [this](uint64_t fileSize) { StartBesideLoad(fileSize); };
    }
    ~StreamedSave() {
        if (!thread_.joinable()) return;
        stream.Raise(EntityStream::kListDone | EntityStream::kLoadDone | EntityStream::kFailed);
        thread_.join();
    }

    // Load thread: the load is over, well or not.
    void LoadEnded(bool loaded) {
        stream.Raise(EntityStream::kListDone | EntityStream::kLoadDone | (loaded ? 0 : EntityStream::kFailed));
    }

    // Load thread, once the drawing is loaded: waits for the save thread and
    // names its file. False when the save is to be made the ordinary way.
    bool Finish(FileResult& result, std::u16string& used) {
        if (!thread_.joinable()) return false;
        thread_.join();
        if (end_ == SaverEnd::Failed) {
            result = std::move(failure_);
            return true;
        }
        if (end_ != SaverEnd::Written) return false;
        std::string why;
        if (!file_->Commit(used, why)) Note(result, kSaveFailed, kFileIoError, why, std::nullopt);
        return true;
    }

    EntityStream stream;

private:
    // Load thread, once the entity count is read: for a large drawing the
    // header in both string forms (the output may have to start again in
    // UTF-16) and the object count that follows it, then the save thread.
    void StartBesideLoad(uint64_t fileSize) {
        // Small drawings are saved after the load: a thread would not repay them.
        if (fileSize < options_.minBytes) return;
        sourceBytes_ = fileSize;
        if (ver_ < kVerSxf) return;
        unicodeFirst_ = unicode_ || doc_.hasUtf16Strings;
        objectCount_ = static_cast<uint32_t>(std::max(doc_.header.n1, 0));
        try {
            for (int form = unicodeFirst_ ? 1 : 0; form < 2; ++form) {
                doc_.saveOptions = form ? kOptUnicode : 0;
                ByteWriter h;
                doc_.WriteHeader(h, ver_);
                headerBytes_[form] = h.bytes();
            }
            doc_.saveOptions = unicodeFirst_ ? kOptUnicode : 0;
            thread_ = std::thread([this] { SaveBesideLoad(); });
            stream.treeOnSaveThread = options_.treeOnSaveThread;
        } catch (const std::exception&) {
            // No thread (or no memory for the header): nobody reads the
            // stream, and the save follows the load as it always may.
        }
    }

    // Save thread. It reads the document only as the stream allows until
    // the load is done, and never names the file.
    void SaveBesideLoad() {
        struct Stopped {
            EntityStream& s;
            ~Stopped() { s.Raise(EntityStream::kWriterStopped); }
        } stopped{stream};
        Guarded([&] { WriteFile(); },
                [&](const char* m, std::string d, std::optional<uint64_t> at) { Fail(m, std::move(d), at); }, NoOffset);
    }

    void Fail(const char* message, std::string detail, std::optional<uint64_t> offset = std::nullopt) {
        Note(failure_, kSaveFailed, message, std::move(detail), offset);
        end_ = SaverEnd::Failed;
    }

    void WriteFile() {
        bool unicodeOut = unicodeFirst_;
        for (;;) {
            file_.emplace();
            std::string why;
            if (!file_->Create(dest_, AtomicFile::Mode::NeverReplace, why, filesteps::FileOptions(fileOptions_)))
                return Fail(kFileIoError, why);
            ReserveRoom(file_->fd(), sourceBytes_);
            ByteWriter w(file_->fd());
            w.failAfter(fileOptions_.maxBytes);
            w.writeInline(true);  // this thread already runs beside the load
            ClassMap map;
            entitylist::ObjectWriter::NumberPatches patches;
            const std::vector<uint8_t>& h = headerBytes_[unicodeOut ? 1 : 0];
            w.write(h.data(), h.size());
            Drawing::WriteObjectCount(w, objectCount_);
            switch (entitylist::StreamEntityList(doc_, w, ver_, map, stream, patches, options_.batch, unicodeOut)) {
            case entitylist::StreamEnd::Failed: return;  // end stays Dropped
            case entitylist::StreamEnd::WriteFailed:
                return Fail(kFileIoError, ErrnoText("writing the file failed", w.error()));
            case entitylist::StreamEnd::Unicode:
                // A UTF-16 string: every string of the output goes in that
                // form, so the file written so far is dropped.
                unicodeOut = true;
                doc_.saveOptions = kOptUnicode;
                continue;
            case entitylist::StreamEnd::Done: break;
            }
            MakeTree();
            const uint64_t p = stream.WaitFor(EntityStream::kLoadDone | EntityStream::kFailed);
            if (p & EntityStream::kFailed) return;
            // From here the load is over: the whole document may be read.
            // A UTF-16 string after the entity list, or a list that gave
            // fewer objects than its count (written above) promised: saved
            // again from the start, once the load is done.
            if ((doc_.hasUtf16Strings && !unicodeOut) || (p & EntityStream::kCountMask) != objectCount_) {
                file_.reset();
                end_ = SaverEnd::Ordinary;
                return;
            }
            return WriteRest(w, map, patches);
        }
    }

    // Once the definitions are read the block tree is made here, while the
    // load reads the images, unless the load came to it first.
    void MakeTree() {
        const uint64_t p = stream.WaitFor(EntityStream::kBlocksDone | EntityStream::kLoadDone | EntityStream::kFailed);
        if ((p & EntityStream::kFailed) || !(p & EntityStream::kBlocksDone) || !stream.ClaimTree()) return;
        struct Done {
            EntityStream& s;
            ~Done() { s.Raise(EntityStream::kTreeDone); }  // the load waits for it, also after a throw
        } done{stream};
        Guarded([&] { doc_.BuildBlockTree(); },
                [&](const char* m, std::string d, std::optional<uint64_t>) {
                    Note(stream.treeResult, kLoadFailed, m, std::move(d), std::nullopt);
                },
                NoOffset);
    }

    // The sections behind the entity list, then the file finished.
    void WriteRest(ByteWriter& w, ClassMap& map, const entitylist::ObjectWriter::NumberPatches& patches) {
        std::string why;
        doc_.WriteBlockDefSection(w, ver_, map);
        if (ver_ >= kVerImages && !doc_.WriteBindImageSection(w, why)) return Fail(kFileIoError, why);
        if (!w.flush()) return Fail(kFileIoError, ErrnoText("writing the file failed", w.error()));
        if (!PatchBlockNumbers(file_->fd(), patches, entitylist::BlockNumberMap(doc_), why))
            return Fail(kFileIoError, why);
        // Room reserved beyond the last byte written is given back.
        if (!CutFile(file_->fd(), w.written())) return Fail(kFileIoError, ErrnoText("writing the file failed", errno));
        if (!file_->Finish(why)) return Fail(kFileIoError, why);
        end_ = SaverEnd::Written;
    }

    Drawing& doc_;
    const std::u16string& dest_;
    const int32_t ver_;
    const bool unicode_;
    StreamOptions options_;
    const SaveFileOptions fileOptions_;

    // Made on the load thread before the save thread starts.
    std::vector<uint8_t> headerBytes_[2];
    uint32_t objectCount_ = 0;
    bool unicodeFirst_ = false;
    uint64_t sourceBytes_ = 0;

    // The save thread's; the load thread reads them once it has joined it.
    std::optional<AtomicFile> file_;
    SaverEnd end_ = SaverEnd::Dropped;
    FileResult failure_;
    std::thread thread_;
};

}  // namespace

FileResult Drawing::ConvertStreamed(const std::u16string& source, const std::u16string& FName, int32_t Ver,
                                    bool unicode, const std::function<void()>& afterHeader,
                                    const std::function<void()>& afterLoad, std::u16string* savedAs,
                                    const StreamOptions& options, const SaveFileOptions& file) {
    StreamedSave save(*this, FName, Ver, unicode, options, file);
    FileResult loaded = LoadStreaming(source, &save.stream, afterHeader);
    save.LoadEnded(static_cast<bool>(loaded));
    if (!loaded) return loaded;  // the save thread drops its file

    // The save finishes beside whatever the caller does with the loaded drawing.
    afterLoad();
    FileResult result;
    std::u16string used;
    if (!save.Finish(result, used)) {
        SetSaveOptions(unicode || hasUtf16Strings ? kOptUnicode : 0);
        result = SaveTo(FName, Ver, false, &used, file);
    }
    if (result && savedAs) *savedAs = std::move(used);
    return result;
}

}  // namespace morvane
