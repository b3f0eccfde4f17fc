// Writes the sample drawings of samples/ and the sample settings file with the
// program's own writer:
//   plan-600.jww     version 600, Shift_JIS: Japanese texts, lines, a circle, a
//                    solid and a block inserted twice
//   detail-700.jww   version 700, UTF-16 strings, a bound image shown by a text
//   site-300.jww     version 300: lines, points and dimensions
//   morvane.dat      settings that tick the memo, paper size, line-width unit,
//                    drawing order, text background, widths and colours
// Usage: make_samples OUTPUT_FOLDER
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/OptionRules.h"
#include "app/SettingsFile.h"
#include "jww/Drawing.h"
#include "support/Encoding.h"
#include "support/Numbers.h"
#include "testing/DrawingBuilder.h"

using namespace morvane;
namespace fs = std::filesystem;

namespace {

// ---- Document building ------------------------------------------------------

using build::Add;
using build::Attr;

// A new drawing's tables and header, with the layers shown and the pens of a
// white background.
void NewDrawing(Drawing& d, int32_t ver, const std::u16string& memo) {
    build::NewDrawing(d, ver, memo, 1, 50, 8);
    // Every layer group and every layer is set to state 2 here, overriding what build::NewDrawing
    // gave them, so all of them start out alike.
    for (int g = 0; g < kLayerGroupCount; ++g) d.layerGroups[g].anGLay = 2;
    for (int l = 0; l < kLayerCount; ++l) d.layers[l].aanLay = 2;
    d.layers[0].aStrLayName = u"通り芯";
    d.layers[1].aStrLayName = u"壁";
    // Screen colours of the white background, widths 1, printer widths 1.
    const int32_t screen[10] = {RgbToColor(255, 255, 255), RgbToColor(0, 192, 192), RgbToColor(0, 0, 0),
                                RgbToColor(0, 192, 0),     RgbToColor(192, 192, 0), RgbToColor(192, 0, 192),
                                RgbToColor(0, 0, 255),     RgbToColor(0, 128, 128), RgbToColor(255, 0, 128),
                                RgbToColor(192, 192, 192)};
    // The screen array holds ten colours, so this loop relies on kColorCount being at most 10. Pen
    // 0 takes white both on screen and on the printer, while every other pen prints black.
    for (int k = 0; k < kColorCount; ++k)
        d.pens[k] = {screen[k], 1, k == 0 ? RgbToColor(255, 255, 255) : RgbToColor(0, 0, 0), 1, 0.3};
    // Line type i gets the solid pattern with its top i bits cleared: i = 0 gives 0xFFFFFFFF and i
    // = 1 gives 0x7FFFFFFF. The shift needs kLtp1Count to stay below 32.
    for (int i = 0; i < kLtp1Count; ++i) d.lineTypes[i].alLType = 0xFFFFFFFF >> i;
}

// The default pen 2 is the black entry of the screen table set up in NewDrawing.
LineEntity Line(double x1, double y1, double x2, double y2, uint16_t pen = 2) {
    return build::Line(x1, y1, x2, y2, Attr(pen));
}

TextEntity Text(double x, double y, const std::u16string& s, double size = 3.5) {
    const double end = x + size * static_cast<double>(s.size());
    return build::Text(x, y, end, y, s, {2, size, size, 0, 0, u"ＭＳ ゴシック"}, Attr(2));
}

PointEntity Point(double x, double y) { return build::Point(x, y, Attr(3), 0, 1.0); }

// The block tree and save options are set only after all entities have been added, so the inserts
// from AddWindowBlock are in place when the tree is built. A failed FileResult is reported with
// the path and turns into false.
bool Save(Drawing& d, const fs::path& path, int32_t ver, int option) {
    d.BuildBlockTree();
    d.SetSaveOptions(option);
    const FileResult saved = d.Save(Utf8ToStr(path.string()), ver);
    if (saved) return true;
    std::fprintf(stderr, "%s: %s\n", path.string().c_str(), saved.Describe().c_str());
    return false;
}

// ---- The three drawings -------------------------------------------------------

// A block "窓" (a window: frame, sash line, label) inserted twice.
void AddWindowBlock(Drawing& d) {
    BlockDef def;
    def.att = Attr(2);
    // Number 1 is how the two inserts at the end of this function refer to this block.
    def.nNumber = 1;
    def.strName = u"窓";
    // These are a 1600 x 100 frame and a sash line at x = 800 in pen 7.
    for (const LineEntity& l : {Line(0, 0, 1600, 0), Line(1600, 0, 1600, 100), Line(1600, 100, 0, 100),
                                 Line(0, 100, 0, 0), Line(800, 0, 800, 100, 7)})
        Add(def, l);
    Add(def, Text(0, 150, u"引違い窓 W1600", 2.5));
    build::AddDefinition(d, def);

    // Both inserts sit on the top wall of the plan (y = 6000) at scale 1 and angle 0.
    for (double x : {1000.0, 5000.0}) Add(d, build::Insert(1, x, 6000, 1.0, 1.0, 0, Attr(2)));
}

bool MakePlan600(const fs::path& out) {
    Drawing d;
    NewDrawing(d, 600, u"木造平面図\r\nサンプル 1/50");
    // The walls form a 9100 x 6000 rectangle. The axis below runs through its middle (x = 4550)
    // and extends 500 past each side.
    const double wall[][4] = {{0, 0, 9100, 0}, {9100, 0, 9100, 6000}, {9100, 6000, 0, 6000}, {0, 6000, 0, 0}};
    for (const auto& w : wall) Add(d, Line(w[0], w[1], w[2], w[3]));
    Add(d, Line(4550, -500, 4550, 6500, 1));  // axis
    Add(d, Text(500, 3000, u"居間・食堂　１２畳"));
    Add(d, Text(5200, 3000, u"和室　６畳"));
    Add(d, Text(500, -1500, u"ｶﾀｶﾅ と ひらがな と 漢字", 2.5));
    // The value 6.283185307179586 (2π) closes the arc into the circle of radius 450 centred at
    // (2000, 1500).
    Add(d, build::Arc(2000, 1500, 450, 0, 6.283185307179586, 0, 1, true, Attr(6)));
    // The solid fills the 500 x 500 corner square that ends at (9100, 6000).
    Add(d, build::Solid(8600, 5500, 9100, 5500, 9100, 6000, 8600, 6000, Attr(9)));
    AddWindowBlock(d);
    return Save(d, out / "plan-600.jww", 600, 0);
}

// ---- A bound image: an 8 x 8 PNG, gzip-compressed ---------------------------------

void PutBE32(std::string& s, uint32_t v) {
    // The most significant byte comes first, so 13 becomes the bytes 00 00 00 0D.
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts only the data, while the CRC covers the four type bytes plus the data, as PNG
// requires. An empty IEND therefore gets length 0.
void PngChunk(std::string& png, const char* type, const std::string& data) {
    PutBE32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    PutBE32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                             static_cast<uInt>(body.size()))));
}

std::string SmallPng() {
    const int size = 8;
    // There are 8 rows, each one filter byte plus 24 RGB bytes, giving 200 bytes in all. Pixels
    // where x + y is odd are white.
    std::string raw;  // filter byte 0, then RGB pixels: a red and white checker
    for (int y = 0; y < size; ++y) {
        raw += '\0';
        for (int x = 0; x < size; ++x) raw += ((x + y) % 2) ? std::string("\xFF\xFF\xFF", 3) : std::string("\xC0\x20\x20", 3);
    }
    // The buffer is sized by compressBound and then cut to the length compress reports.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    std::string ihdr;
    // Width and height are both 8. They are followed by bit depth 8, colour type 2, and zero
    // compression, filter and interlace bytes.
    PutBE32(ihdr, size), PutBE32(ihdr, size);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
    std::string png = "\x89PNG\r\n\x1A\n";
    PngChunk(png, "IHDR", ihdr);
    PngChunk(png, "IDAT", packed);
    PngChunk(png, "IEND", "");
    return png;
}

std::string Gzip(const std::string& data) {
    z_stream z{};
    // Window bits 31 (15 + 16) make zlib write a gzip header and trailer instead of a zlib
    // wrapper.
    deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // The buffer leaves room beyond deflateBound for the gzip header and trailer, so a single
    // deflate call with Z_FINISH can write the whole stream.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

bool MakeDetail700(const fs::path& out, const fs::path& work) {
    Drawing d;
    // The memo holds 𠮷, a character outside the BMP, so the UTF-16 writer has a surrogate pair to
    // store.
    NewDrawing(d, 700, u"詳細図 — Unicode\r\n①②③ 𠮷野家");
    // The image is written into the temporary work folder. The trailing slash matters if the
    // folder is later joined with a file name.
    d.imageFolder = Utf8ToStr(work.string()) + u"/";
    d.writeImageFiles = d.readImageTable = true;
    const std::string gz = Gzip(SmallPng());
    std::ofstream(work / "checker.png.gz", std::ios::binary).write(gz.data(), static_cast<std::streamsize>(gz.size()));
    build::AddImage(d, {u"checker.png.gz", static_cast<int32_t>(gz.size()), false});

    Add(d, Line(0, 0, 3000, 0));
    Add(d, Line(3000, 0, 3000, 2000));
    Add(d, Text(100, 2200, u"納まり詳細 ① — ＵＴＦ-16"));
    Add(d, Text(100, 2600, u"Ø 12 · α β γ · 髙﨑"));
    // A text that shows the bound image: "^@BM%temp%" + file name + placement.
    Add(d, Text(500, 500, u"^@BM%temp%checker.png,800,800,0,0,1,0"));
    // kOptUnicode is what makes this drawing store its strings as UTF-16. The other two drawings
    // pass option 0.
    return Save(d, out / "detail-700.jww", 700, kOptUnicode);
}

DimensionEntity Dimension(double x1, double x2, double y, const std::u16string& label) {
    DimensionEntity s;
    s.att = Attr(1);
    s.Sen = Line(x1, y, x2, y, 1);
    // The label sits 600 left of the midpoint and 100 above the line. For 0 to 20000 at y = -1500,
    // that puts it at (9400, -1400).
    s.Moji = Text((x1 + x2) / 2 - 600, y + 100, label, 2.5);
    s.Moji.att = Attr(1);
    return s;
}

bool MakeSite300(const fs::path& out) {
    Drawing d;
    NewDrawing(d, 300, u"敷地図");
    d.header.nZumen = 2;
    // The east side slants from (20000, 0) to (18000, 15000), and a point marks each of the four
    // corners below.
    const double lot[][4] = {{0, 0, 20000, 0}, {20000, 0, 18000, 15000}, {18000, 15000, 0, 15000}, {0, 15000, 0, 0}};
    for (const auto& l : lot) Add(d, Line(l[0], l[1], l[2], l[3], 5));
    for (const auto& p : {Point(0, 0), Point(20000, 0), Point(18000, 15000), Point(0, 15000)}) Add(d, p);
    Add(d, Dimension(0, 20000, -1500, u"20,000"));
    Add(d, Dimension(0, 18000, 16500, u"18,000"));
    Add(d, Text(7000, 7000, u"敷地面積 285.00㎡"));
    return Save(d, out / "site-300.jww", 300, 0);
}

// ---- The settings ------------------------------------------------------------------

bool MakeSettings(const fs::path& out) {
    AppSettings a;
    a.lastAskedFolder = u"";
    DrawingOptions& b = a.drawing;
    b.memoUpper = {true, u"Morvane で変換済み"};
    b.changePaperSize = true, b.paperSizeIndex = 1;  // Ａ-１
    b.lineWidthsIn100thMm = Choice::On;
    b.screenPointRadius = Choice::On;  // points with their radius on screen
    b.screenPenWidths.change = true;
    // Pens 1 and 2 get screen width "1" and all higher pens get "2".
    for (int pen = 1; pen <= kPenCount; ++pen) b.screenPenWidths.texts[pen - 1] = IntToDecStr(pen <= 2 ? 1 : 2);
    b.imagesAndSolidsFirst = Choice::On, b.imagesFirstVariant = 1;  // solids before images
    b.textsLast = Choice::On;
    b.textBackground = TextBackground::StringRange, b.textBackgroundMargin = u"1.5";
    b.changeScreenColours = b.changePrinterColours = true;
    // Both presets are applied after the change flags are set, first the screen colours and then
    // the printer colours.
    FillColourPreset(b, ColourPreset::ScreenBlack);
    FillColourPreset(b, ColourPreset::PrinterWhite);
    return WriteSettingsFile(Utf8ToStr((out / "morvane.dat").string()), a);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples OUTPUT_FOLDER\n");
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    // The process id keeps the work folder apart from those of concurrent runs.
    const fs::path work = fs::temp_directory_path() / ("morvane-samples-" + std::to_string(::getpid()));
    fs::create_directories(work);
    // Because of &&, the first failure skips the remaining files. The work folder is removed
    // either way.
    bool ok = MakePlan600(out) && MakeDetail700(out, work) && MakeSite300(out) && MakeSettings(out);
    fs::remove_all(work);
    // Exit code 1 means a write failed, and 2 means wrong usage.
    return ok ? 0 : 1;
}
