// Numbers, Booleans and colours as the settings page and the settings file
// write them: parsing never fails (malformed text gives 0 or false).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

// ---- Numbers and Booleans ----------------------------------------------------------

bool IsFiniteDouble(double x);
int32_t StrToIntOrZero(std::u16string_view s);
double StrToFloatOrZero(std::u16string_view s);
std::u16string IntToDecStr(int32_t n);
bool StrToBoolLoose(std::u16string_view s);
std::u16string BoolToStr01(bool b);
int32_t RgbToColor(int32_t r, int32_t g, int32_t b);
struct Rgb {
    int32_t r = 0, g = 0, b = 0;
};
Rgb ColorToRgb(int32_t c);

}  // namespace morvane
