/*
 * Writes a near-empty drawing through the document's own Save at a chosen version and encoding,
 * and loads drawings back with the image table read but no image files written out.
 */
#include "tests/Drawings.h"

namespace morvane {

bool MakeDrawing(const std::filesystem::path& path, const std::u16string& memo, bool unicode, int32_t ver) {
    Drawing doc;
    doc.SizeTables();
    for (int k = 0; k < kColorCount; ++k) doc.pens[k].anPenWidth = 1;
    doc.header.strMemo = memo;
    doc.SetSaveOptions(unicode ? kOptUnicode : 0);
    return static_cast<bool>(doc.Save(Utf8ToStr(path.string()), ver));
}

FileResult LoadDrawing(const std::filesystem::path& path, Drawing& doc) {
    doc.writeImageFiles = false;
    doc.readImageTable = true;
    return doc.Load(Utf8ToStr(path.string()));
}

}  // namespace morvane
