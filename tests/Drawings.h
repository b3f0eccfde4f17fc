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
bool MakeDrawing(const std::filesystem::path& path, const std::u16string& memo, bool unicode = false,
                 int32_t ver = 700);

// Loads a drawing into a fresh document (no bound images unpacked).
FileResult LoadDrawing(const std::filesystem::path& path, Drawing& doc);

}  // namespace morvane
