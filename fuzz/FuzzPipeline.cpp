/*
 * Runs one fuzz input through the conversion: writes it to input.jww in the work folder, loads it
 * with image unpacking, applies every option, saves as 700 then 300, and loads each save back into
 * a separate document. Unless a save failed, it repeats the conversion with a streamed save. That
 * run must match the plain load's outcome and write the same bytes as out700.jww, so it must
 * follow the loop. Outcomes go into the PipelineResult flags and failure text. The work folder's
 * contents are removed at the end whatever happened.
 */
#include "fuzz/FuzzPipeline.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/BatchRun.h"
#include "app/DrawingChanges.h"
#include "jww/Drawing.h"
#include "support/Encoding.h"
#include "support/Numbers.h"

namespace morvane::fuzz {

namespace {

// Every option set, with values inside their ranges; the two-state flags off.
DrawingChanges AllOptions() {
    DrawingOptions s;
    s.memoUpper = {true, u"上段メモ"};
    s.memoLower = {true, u"下段"};
    s.changePaperSize = true;
    s.paperSizeIndex = 5;
    // These three-state choices are set to Off rather than left unchanged.
    s.lineWidthsIn100thMm = s.screenPointRadius = s.printerPointRadius = Choice::Off;
    s.imagesAndSolidsFirst = s.textsLast = Choice::Off;
    s.imagesFirstVariant = 1;
    s.textBackground = TextBackground::Off;
    s.textBackgroundMargin = u"2.5";
    s.screenPenWidths.change = s.printerPenWidths.change = true;
    // Screen widths run 1..kPenCount and printer widths are ten times as large, so pen 4 gets "4"
    // and "40".
    for (int pen = 1; pen <= kPenCount; ++pen) {
        s.screenPenWidths.texts[pen - 1] = IntToDecStr(pen);
        s.printerPenWidths.texts[pen - 1] = IntToDecStr(pen * 10);
    }
    s.changeScreenColours = s.changePrinterColours = true;
    // Colour number n gets n * 13 as its first value, e.g. 39 for n = 3, with "0" and "255" as the
    // others.
    for (int n = 1; n <= kColourNumberCount; ++n) s.Colour(n) = {IntToDecStr(n * 13), u"0", u"255"};
    s.utf16Strings = true;
    return PlanChanges(s);
}

// Uses its own document and image folder, so the reload cannot alter the first document or its
// unpacked images.
bool Reload(const std::u16string& path, const std::u16string& images, std::string& why) {
    Drawing again;
    again.imageFolder = images;
    again.writeImageFiles = again.readImageTable = true;
    const FileResult loaded = again.Load(path);
    const bool ok = static_cast<bool>(loaded);
    if (!ok) why = loaded.Describe();
    // The document is emptied whether or not the load worked; why is set only on failure.
    EmptyDrawing(again);
    return ok;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The batch run's conversion with the save on a second thread from the first
// object on, handed over in small steps so that the two threads interleave
// as much as they can: it must load and save exactly when the conversion
// above did, and write the same bytes as its save as 700.
void StreamedConversion(const std::string& input, const std::string& workFolder, PipelineResult& result) {
    std::filesystem::create_directories(workFolder + "streamed");
    Drawing doc;
    doc.imageFolder = Utf8ToStr(workFolder + "streamed/");
    doc.writeImageFiles = doc.readImageTable = true;
    StreamOptions stream;
    // A minimum of 0 bytes lets even a tiny input take the streamed path.
    stream.minBytes = 0;
    stream.publishEvery = 3;
    stream.batch = 2;
    const DrawingChanges s = AllOptions();
    const std::string out = workFolder + "streamed.jww";
    const FileResult r = doc.ConvertStreamed(
        Utf8ToStr(input), Utf8ToStr(out), 700, false, [&] { ApplyChanges(s, doc); }, [&] { doc.UnpackImages(); },
        nullptr, stream);
    // If the plain load failed, this run must fail to load too; otherwise it must succeed.
    const FileResult::Status expected = !result.loaded ? FileResult::Status::LoadFailed : FileResult::Status::Ok;
    if (r.status != expected) {
        result.streamedSame = false;
        result.failure = "with the save beside the load: result " + std::to_string(static_cast<int>(r.status)) +
                         " instead of " + std::to_string(static_cast<int>(expected)) + ": " + r.Describe();
    } else if (r && ReadAll(out) != ReadAll(workFolder + "out700.jww")) {
        result.streamedSame = false;
        result.failure = "with the save beside the load: other bytes than the save as 700";
    }
    EmptyDrawing(doc);
}

}  // namespace

PipelineResult RunPipeline(const uint8_t* data, size_t size, const std::string& workFolder) {
    PipelineResult result;
    const std::string input = workFolder + "input.jww";
    {
        // The inner scope closes the stream, so the bytes are on disk before the load.
        std::ofstream f(input, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::u16string images = Utf8ToStr(workFolder + "images/");
    const std::u16string reloadImages = Utf8ToStr(workFolder + "reload/");
    // The first load and the reloads unpack images into separate folders.
    std::filesystem::create_directories(workFolder + "images");
    std::filesystem::create_directories(workFolder + "reload");

    Drawing doc;
    doc.imageFolder = images;
    doc.writeImageFiles = doc.readImageTable = true;
    result.loaded = static_cast<bool>(doc.Load(Utf8ToStr(input)));
    if (result.loaded) {
        doc.UnpackImages();
        ApplyChanges(AllOptions(), doc);
        // Version 700 goes first because the streamed check compares against out700.jww; the first
        // failing save or reload stops the loop.
        for (int32_t version : {700, 300}) {
            // The option is read from the document as it stands after ApplyChanges.
            doc.SetSaveOptions(doc.hasUtf16Strings ? kOptUnicode : 0);
            const std::u16string out = Utf8ToStr(workFolder + "out" + std::to_string(version) + ".jww");
            if (const FileResult saved = doc.Save(out, version); !saved) {
                result.saved = false;
                result.failure = "save as " + std::to_string(version) + ": " + saved.Describe();
                break;
            }
            std::string why;
            if (!Reload(out, reloadImages, why)) {
                result.reloaded = false;
                result.failure = "reload of version " + std::to_string(version) + ": " + why;
                break;
            }
        }
    }
    EmptyDrawing(doc);
    // This step is skipped when a save failed.
    if (result.saved) StreamedConversion(input, workFolder, result);
    std::error_code ec;
    // Removes every entry but keeps the work folder itself; errors go to ec and are ignored.
    for (auto& entry : std::filesystem::directory_iterator(workFolder, ec))
        std::filesystem::remove_all(entry.path(), ec);
    return result;
}

}  // namespace morvane::fuzz
