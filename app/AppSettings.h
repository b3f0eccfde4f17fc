// Everything that persists between runs in the settings file: the window's
// place and size, the destination, the open dialog's folder and filter, the
// options of the settings page and the theme.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/DrawingOptions.h"

namespace morvane {

// Where a run saves the drawings.
enum class Destination : uint8_t {
    Desktop,       // "デスクトップ"
    Documents,     // "マイドキュメント"
    SourceFolder,  // "元ファイルのフォルダ"
    ChosenFolder,  // "指定フォルダ"
    AskEachRun,    // "毎回指定"
};
inline constexpr int kDestinationCount = 5;

// The window's place and size in pixels.
struct WindowGeometry {
    int32_t left = 50, top = 50, width = 560, height = 520;
    bool operator==(const WindowGeometry&) const = default;
};

struct AppSettings {
    WindowGeometry window;
    // None when a settings file left every destination unchecked; a run then
    // asks for the folder, as "毎回指定" does (RunDestination).
    std::optional<Destination> destination = Destination::Desktop;
    std::u16string chosenFolder;      // the folder of "指定フォルダ"
    std::u16string lastOpenedFolder;  // where the open dialog found the files last
    int32_t openFilterIndex = 1;      // the open dialog's filter, 1-based
    std::u16string lastAskedFolder;   // picked last in "毎回指定" (trailing separator)
    std::u16string themeName = u"Windows";
    DrawingOptions drawing;

    bool operator==(const AppSettings&) const = default;
};

}  // namespace morvane
