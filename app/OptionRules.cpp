/*
 * Checks and combines the R, G and B texts of a colour into one value, and fills those texts from
 * four fixed colour presets. ParseColour yields a colour only when ColourComponentValid accepts
 * all three texts. FillColourPreset writes table entries as decimal text into
 * DrawingOptions::colours, from which PlanChanges later parses them.
 */
#include "app/OptionRules.h"

#include "support/Numbers.h"

namespace morvane {

// Example: "" fails, "256" fails, "abc" is read as 0 and passes.
bool ColourComponentValid(const std::u16string& text) {
    if (text.empty()) return false;
    int32_t v = StrToIntOrZero(text);
    return v >= 0 && v <= 255;
}

std::optional<int32_t> ParseColour(const ColourTexts& texts) {
    if (!ColourComponentValid(texts.red) || !ColourComponentValid(texts.green) || !ColourComponentValid(texts.blue))
        return std::nullopt;
    // Example: red 255, green 0, blue 128 gives 255 + 128*65536 = 8388863.
    return RgbToColor(StrToIntOrZero(texts.red), StrToIntOrZero(texts.green), StrToIntOrZero(texts.blue));
}

namespace {

struct Rgb8 {
    int r, g, b;
};

// Screen colours 1..10: pens 1..8, grey, background.
constexpr Rgb8 kScreenWhite[10] = {{0, 192, 192}, {0, 0, 0},     {0, 192, 0},   {192, 192, 0},
                                   {192, 0, 192}, {0, 0, 255},   {0, 128, 128}, {255, 0, 128},
                                   {192, 192, 192}, {255, 255, 255}};
constexpr Rgb8 kScreenBlack[10] = {{0, 255, 255}, {255, 255, 255}, {0, 255, 0},   {255, 255, 0},
                                   {192, 0, 192}, {32, 32, 255},   {0, 128, 128}, {160, 0, 0},
                                   {128, 128, 128}, {0, 0, 0}};
constexpr Rgb8 kScreenGreen[10] = {{0, 255, 255}, {255, 255, 255}, {0, 255, 0},   {255, 255, 0},
                                   {192, 0, 192}, {32, 32, 255},   {0, 128, 128}, {160, 0, 0},
                                   {128, 128, 128}, {0, 32, 0}};
// Printer colours 11..19: pens 1..8, grey.
constexpr Rgb8 kPrinterWhite[9] = {{0, 255, 255}, {0, 0, 0},   {0, 255, 0},   {255, 255, 0}, {255, 0, 255},
                                   {0, 0, 255},   {0, 128, 128}, {255, 0, 0}, {128, 128, 128}};

template <size_t N>
void Fill(DrawingOptions& options, const Rgb8 (&table)[N], int firstColour) {
    for (size_t i = 0; i < N; ++i)
        options.Colour(firstColour + static_cast<int>(i)) = {IntToDecStr(table[i].r), IntToDecStr(table[i].g),
                                                             IntToDecStr(table[i].b)};
}

}  // namespace

void FillColourPreset(DrawingOptions& options, ColourPreset preset) {
    switch (preset) {
        case ColourPreset::ScreenWhite: Fill(options, kScreenWhite, 1); break;
        case ColourPreset::ScreenBlack: Fill(options, kScreenBlack, 1); break;
        case ColourPreset::ScreenGreen: Fill(options, kScreenGreen, 1); break;
        case ColourPreset::PrinterWhite: Fill(options, kPrinterWhite, 11); break;
    }
}

}  // namespace morvane
