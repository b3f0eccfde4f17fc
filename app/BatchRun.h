// File intake and the batch run: the queue of source drawings, the run over
// it with its log, and the conversion of one drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/DrawingChanges.h"
#include "app/shell/Shell.h"
#include "jww/Drawing.h"

namespace morvane {

// Texts of the log page.
inline constexpr const char16_t* kOutcomeOk = u"変換ＯＫ";
inline constexpr const char16_t* kOutcomeFailed = u"変換失敗";
inline constexpr const char16_t* kDestinationPrefix = u"→ ";     // U+2192, space
inline constexpr const char16_t* kOutcomePrefix = u"　…… ";      // U+3000, U+2026 x2, space
inline constexpr const char16_t* kInterruptedLine = u"[ESC]を押しましたので中断します。";
inline constexpr const char16_t* kFolderMissingMessage = u"指定したフォルダが見つかりません。";

// The queue of source drawings, in the order accepted (duplicates kept).
struct FileQueue {
    std::vector<std::u16string> paths;
    int32_t Count() const { return static_cast<int32_t>(paths.size()); }
    void Clear() { paths.clear(); }
    // Queues `path` when its extension is ".jww" in any letter case and it
    // names an existing file; an empty path, a folder, another extension, a
    // missing file or a path holding a character invalid in a path is not
    // queued. True when queued.
    bool AddIfDrawing(const std::u16string& path);
};

// Empties the document before the next load: deletes the unpacked bound-image
// files of the drawing it holds, frees it and empties its image list.
void EmptyDrawing(Drawing& doc);
// The first part of EmptyDrawing alone: deletes the image files and empties
// the image list, but keeps the drawing in memory (for a program about to
// end, which gives all of its memory back at once).
void DeleteWorkingFiles(Drawing& doc);
// The image-file clean-up EmptyDrawing falls back on when the document's own
// delete operations fail: every entry's file (and, for ".gz", its unpacked
// file) by name.
void DeleteImageFilesByName(Drawing& doc);

// The result of converting one drawing.
struct ConversionOutcome {
    bool ok = false;
    std::u16string savedAs;  // the file written (may differ from the destination asked for)
    std::u16string reason;   // why it failed (empty on success)
    const char16_t* Text() const { return ok ? kOutcomeOk : kOutcomeFailed; }
};

// Converts one drawing: empties `doc`, loads `source`, unpacks its bound
// images into doc.imageFolder, applies `changes`, and saves version 700 with
// UTF-16 strings when the source had them or the changes ask for them. The
// file is saved under `destination` or, when that name was taken meanwhile,
// the next free name; an existing file is never replaced.
// Depends only on its arguments, so workers with their own document and
// working folder may run it side by side.
ConversionOutcome ConvertDrawing(Drawing& doc, const DrawingChanges& changes, const std::u16string& source,
                                 const std::u16string& destination);

enum class RunStatus {
    NothingQueued,       // the queue was empty
    FolderMissing,       // "指定フォルダ" does not exist: message shown, nothing done
    FolderNotChosen,     // "毎回指定": the folder dialog was cancelled
    Interrupted,         // Escape before a file
    Completed,
};
struct RunSummary {
    RunStatus status = RunStatus::NothingQueued;
    int converted = 0;
    int failed = 0;
};

// Called once per run, after the destination is resolved and before any
// drawing is touched, to write the settings file. The command line passes none.
using SaveSettingsFn = std::function<void(const AppSettings&)>;

// The batch run over `queue`: resolves the destination folder from the
// checked mode (asking the shell for the desktop, documents or a folder; the
// folder picked for "毎回指定" is kept in settings.lastAskedFolder), saves the
// settings, plans the changes once, clears the log and converts every queued
// file in order, testing Escape before each. Logs three lines per file
// (source, "→ " destination, "　…… " outcome), reports progress, and brings
// the log page to the front at the end.
RunSummary RunBatch(const FileQueue& queue, AppSettings& settings, Drawing& doc, Shell& shell,
                   const SaveSettingsFn& saveSettings);

// The same run with one worker per document in `docs`, converting up to that
// many files at once; each document must have its own imageFolder. The log
// and the files written (names and bytes) are those of the run with one
// document: lines are logged in queue order once a file is finished, every
// destination name is chosen in queue order, and a file whose free name is
// still being written by a worker waits for it.
// Escape is tested before each file is handed out; the files in work are
// finished and logged before the interruption line. The shell is only used
// from the calling thread.
RunSummary RunBatch(const FileQueue& queue, AppSettings& settings, std::span<Drawing* const> docs, Shell& shell,
                   const SaveSettingsFn& saveSettings);

}  // namespace morvane
