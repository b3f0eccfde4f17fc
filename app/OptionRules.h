// Rules shared by the settings window, the settings file reader and the
// planning of a run: boxes that stand for one choice, the destination, the
// validity of colour components and the colour presets.
#pragma once

#include <cstdint>
#include <optional>

#include "app/AppSettings.h"
#include "app/DrawingOptions.h"

namespace morvane {

// One box of a choice (a pair of boxes, the text background's three boxes or
// the destination buttons) checked or unchecked, as a click does it: checking
// makes the choice that box's value, so the box changed last wins; unchecking
// clears the choice only when it was that box's.
// `cleared` is the choice of no box checked.
template <class Value>
void SetChoiceBox(Value& choice, Value box, bool checked, Value cleared = Value::Keep) {
    if (checked)
        choice = box;
    else if (choice == box)
        choice = cleared;
}
// The destination buttons: none checked is no destination.
inline void SetDestinationButton(std::optional<Destination>& destination, Destination button, bool checked) {
    SetChoiceBox<std::optional<Destination>>(destination, button, checked, std::nullopt);
}

// The destination a run uses: none checked asks for the folder.
inline Destination RunDestination(const AppSettings& a) { return a.destination.value_or(Destination::AskEachRun); }
// Whether the folder edit and its "参照" button are enabled.
inline bool FolderEditEnabled(std::optional<Destination> destination) {
    return destination == Destination::ChosenFolder;
}

// A colour component text is valid when it is not empty and StrToIntOrZero of
// it lies in 0..255 (so "abc" counts as 0 and is valid).
bool ColourComponentValid(const std::u16string& text);
// The colour r + g*256 + b*65536 when all three components are valid.
std::optional<int32_t> ParseColour(const ColourTexts& texts);

// The colour presets of the buttons "背景白", "背景黒", "背景緑" (screen colours
// 1..10) and the printer "背景白" (colours 11..19): they fill the texts only.
enum class ColourPreset { ScreenWhite, ScreenBlack, ScreenGreen, PrinterWhite };
void FillColourPreset(DrawingOptions& options, ColourPreset preset);

}  // namespace morvane
