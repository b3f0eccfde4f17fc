// Small drawings made by the program's own writer, for tests of the batch run
// and the command line.
#pragma once

#include <filesystem>
#include <string>

#include "jww/Drawing.h"
#include "support/Encoding.h"

namespace morvane {

// An empty drawing (tables at their fixed sizes, no entity) with the memo
// `memo`, written in version `ver`, all strings UTF-16 when `unicode`.
inline bool MakeDrawing(const std::filesystem::path& path, const std::u16string& memo, bool unicode = false,
                        int32_t ver = 700) {
    Drawing doc;
    doc.SizeTables();
    for (int k = 0; k < kColorCount; ++k) doc.pens[k].anPenWidth = 1;
    doc.header.strMemo = memo;
    doc.SetSaveOptions(unicode ? kOptUnicode : 0);
    return static_cast<bool>(doc.Save(Utf8ToStr(path.string()), ver));
}

// Loads a drawing into a fresh document (no bound images unpacked).
inline FileResult LoadDrawing(const std::filesystem::path& path, Drawing& doc) {
    doc.writeImageFiles = false;
    doc.readImageTable = true;
    return doc.Load(Utf8ToStr(path.string()));
}

}  // namespace morvane
