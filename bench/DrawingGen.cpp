/*
 * Builds synthetic drawings from one seeded pseudo-random stream. Each helper below draws every
 * field of one entity from the shared Random in a fixed statement order, so the same seed, mix and
 * version always give the same drawing. Generate empties the document and fills the header. It
 * then adds all lines, arcs, points, texts, dimensions and solids in that order, followed by three
 * levels of block definitions, the top-level inserts and, from kVerImages on, gzip-packed images.
 * WriteDrawing wraps Generate with the image flags, the save and the removal of packed image
 * files.
 */
#include "bench/DrawingGen.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "support/Numbers.h"
#include "support/Paths.h"
#include "testing/DrawingBuilder.h"

namespace morvane::gen {

namespace {

class Random {
public:
    // The seed is multiplied and offset before use, so seed 0 still starts from state 1; the same
    // seed always yields the same sequence.
    explicit Random(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {
        // Each call advances the state by a fixed step and then mixes a copy of it with three
        // xor-shifts and two multiplications. The state itself is never mixed, so a value depends
        // only on the seed and on how many calls came before.
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 .. n-1 as the remainder of the draw, so n must be positive; below(9) + 1, for
    // example, yields 1..9.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // Gives coordinates from -10000.00 to 9999.99 in steps of 0.01. The remainder 0..1999999 is
    // divided by 100 and shifted, so 1234567 becomes 12345.67 - 10000 = 2345.67.
    double coord() { return static_cast<double>(next() % 2000000) / 100.0 - 10000.0; }

private:
    uint64_t s_;
};

constexpr std::array<const char16_t*, 16> kWords = {
    u"平面図", u"立面図", u"断面図", u"寝室",   u"居間",   u"台所",     u"浴室",   u"玄関",
    u"ＬＤＫ", u"収納",   u"廊下",   u"和室６畳", u"洋室", u"バルコニー", u"階段", u"便所"};

// Random fields are drawn into locals, one statement each, in the order the
// generated drawings were first made with: argument order is unspecified.
EntityAttr Attr(Random& rnd) {
    // Style and colour fall in 1..9, layer and layer group in 0..15. build::Attr takes colour
    // before style, which is the reverse of the draw order.
    const auto style = static_cast<uint8_t>(1 + rnd.below(9));
    const auto color = static_cast<uint16_t>(1 + rnd.below(9));
    const auto layer = static_cast<uint16_t>(rnd.below(16));
    const auto layerGroup = static_cast<uint16_t>(rnd.below(16));
    return build::Attr(color, style, layer, layerGroup);
}

LineEntity Line(Random& rnd) {
    const EntityAttr a = Attr(rnd);
    const double x1 = rnd.coord();
    const double y1 = rnd.coord();
    const double x2 = rnd.coord();
    const double y2 = rnd.coord();
    return build::Line(x1, y1, x2, y2, a);
}

ArcEntity Arc(Random& rnd) {
    const EntityAttr a = Attr(rnd);
    const double x = rnd.coord();
    const double y = rnd.coord();
    // The radius ranges from 1.0 to 500.9 in steps of 0.1.
    const double radius = 1.0 + rnd.below(5000) / 10.0;
    // One arc in four is a full circle from 0 with a sweep of 2π. The others draw start and sweep
    // from 0.00 to 6.27, so a full circle takes two draws fewer, which shifts every later value.
    const bool full = rnd.below(4) == 0;
    const double start = full ? 0.0 : rnd.below(628) / 100.0;
    const double sweep = full ? 2 * M_PI : rnd.below(628) / 100.0;
    return build::Arc(x, y, radius, start, sweep, 0, 1.0, full, a);
}

PointEntity Point(Random& rnd, bool nested) {
    EntityAttr a = Attr(rnd);
    // One point in five gets pen style 100 and then takes three more draws: a code 1..20, a
    // rotation 0.00..3.13 and a scale 1..4. Plain points skip those draws.
    a.nPenStyle = rnd.below(5) == 0 ? 100 : 1;
    const double x = rnd.coord();
    const double y = rnd.coord();
    const uint32_t temporary = rnd.below(10) == 0 ? 1 : 0;
    // A plain point passes 0.0 as its last argument when nested in a dimension or block, and 1.0
    // at top level.
    if (a.nPenStyle != 100) return build::Point(x, y, a, temporary, nested ? 0.0 : 1.0);
    const auto code = static_cast<uint32_t>(1 + rnd.below(20));
    const double rotation = rnd.below(314) / 100.0;
    const double scale = 1.0 + rnd.below(4);
    return build::Point(x, y, a, temporary, scale, code, rotation);
}

std::u16string Words(Random& rnd) {
    // Takes one word always, a second with even chance, and in one case in three a space and a
    // number 0..9999; for example "寝室" + "台所" + " 42".
    std::u16string s = kWords[static_cast<size_t>(rnd.below(kWords.size()))];
    if (rnd.below(2)) s += kWords[static_cast<size_t>(rnd.below(kWords.size()))];
    if (rnd.below(3) == 0) s += u" " + IntToDecStr(rnd.below(10000));
    return s;
}

TextEntity Text(Random& rnd, std::u16string text) {
    const EntityAttr a = Attr(rnd);
    const double x = rnd.coord();
    const double y = rnd.coord();
    const auto style = static_cast<uint32_t>(1 + rnd.below(9));
    // The text's end lies 30 units right of its start. Only the style number, 1..9, is random; the
    // other font values are fixed.
    return build::Text(x, y, x + 30, y, std::move(text), {style, 3.0, 3.0, 0.5, 0, u"ＭＳ ゴシック"}, a);
}

DimensionEntity Dimension(Random& rnd, int32_t version) {
    DimensionEntity d;
    d.att = Attr(rnd);
    d.Sen = Line(rnd);
    d.Moji = Text(rnd, IntToDecStr(100 + rnd.below(9000)));
    // Because && stops early, the flag's draw is only taken from kVerSxf on. In older versions the
    // same seed therefore gives different dimensions and different values for everything after
    // them.
    d.bSxfMode = (version >= kVerSxf && rnd.below(2)) ? 1 : 0;
    d.Ho1 = Line(rnd);
    d.Ho2 = Line(rnd);
    // The four points are filled in the listed order, each marked as nested.
    for (PointEntity* p : {&d.Te1, &d.Te2, &d.Kt1, &d.Kt2}) *p = Point(rnd, true);
    return d;
}

SolidEntity Solid(Random& rnd) {
    EntityAttr a = Attr(rnd);
    uint32_t rgb = 0;
    // One solid in three gets pen colour 10 and a random 24-bit value; the others keep the drawn
    // pen colour and pass 0.
    if (rnd.below(3) == 0) {
        a.nPenColor = 10;
        rgb = static_cast<uint32_t>(rnd.next() & 0xFFFFFF);
    }
    double c[8];
    // All eight coordinates are drawn into the array first, which fixes their order.
    for (double& v : c) v = rnd.coord();
    return build::Solid(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], a, rgb);
}

BlockInsert Insert(Random& rnd, uint32_t number) {
    const EntityAttr a = Attr(rnd);
    const double x = rnd.coord();
    const double y = rnd.coord();
    // The rotation is one of 0, π/2, π or 3π/2; both scales stay 1.
    const double rotation = rnd.below(4) * (M_PI / 2);
    return build::Insert(number, x, y, 1.0, 1.0, rotation, a);
}

void FillHeader(Drawing& doc, int32_t version) {
    build::NewDrawing(doc, version, u"合成図面\r\n性能測定用", 11, 100.0, 9);
    doc.header.jwID = u"JwwData.";
    // Layer names repeat every 16 layers, so layer 17 is named "レイヤ1".
    for (int l = 0; l < kLayerCount; ++l) doc.layers[l].aStrLayName = u"レイヤ" + IntToDecStr(l % 16);
    // The first field is 0xFFFFFF for pen 0 and 0x40 * i for the others, e.g. 0xC0 for pen 3; the
    // fourth field is 10 + i.
    for (int i = 0; i < kColorCount; ++i) doc.pens[i] = {i == 0 ? 0xFFFFFF : 0x40 * i, 1, 0, 10 + i, 0.3};
}

bool WriteGzip(const std::string& path, const std::vector<uint8_t>& data) {
    // The mode "wb6" opens the file for writing at zlib compression level 6.
    gzFile f = gzopen(path.c_str(), "wb6");
    if (!f) return false;
    bool ok = gzwrite(f, data.data(), static_cast<unsigned>(data.size())) == static_cast<int>(data.size());
    // The file is closed even after a short write. The result is true only when every byte went in
    // and the close succeeded.
    return gzclose(f) == Z_OK && ok;
}

}  // namespace

DrawingMix DrawingMix::Large() {
    return {.lines = 2'500'000, .arcs = 300'000, .points = 100'000, .texts = 200'000, .dimensions = 20'000,
            .solids = 50'000, .blockDefs = 2'000, .inserts = 50'000, .images = 20, .imageBytes = 1'000'000};
}

DrawingMix DrawingMix::LargeScaled(int divisor) {
    DrawingMix m = Large();
    for (int64_t* c : {&m.lines, &m.arcs, &m.points, &m.texts, &m.dimensions, &m.solids, &m.blockDefs, &m.inserts})
        *c = std::max<int64_t>(1, *c / divisor);
    // The image bytes scale with the rest: fewer images while there are
    // enough, then one smaller image, so that time per megabyte compares.
    const int64_t imageTotal = m.images * m.imageBytes / divisor;
    // With divisor 100 the total is 20 * 1,000,000 / 100 = 200,000 bytes, and 20 / 100 = 0 images
    // is raised to 1, giving one image of 200,000 bytes. Divisor 10 gives two images of 1,000,000
    // bytes. Each image keeps at least 4096 bytes, and every count above stays at least 1.
    m.images = std::max(1, m.images / divisor);
    m.imageBytes = std::max<int64_t>(4096, imageTotal / m.images);
    return m;
}

DrawingMix DrawingMix::Medium(uint64_t seed) {
    // Has no images, because images keeps its default 0.
    return {.lines = 700, .arcs = 80, .points = 30, .texts = 60, .dimensions = 10, .solids = 15, .blockDefs = 6,
            .inserts = 20, .seed = seed};
}

DrawingMix DrawingMix::Tiny(uint64_t seed) {
    return {.lines = 3, .arcs = 2, .points = 2, .texts = 2, .dimensions = 1, .solids = 2, .blockDefs = 3,
            .inserts = 5, .images = 1, .imageBytes = 3000, .seed = seed};
}

void Generate(Drawing& doc, const DrawingMix& mix, int32_t version, bool unicode) {
    doc.Clear();
    FillHeader(doc, version);
    Random rnd(mix.seed);
    auto& order = doc.drawOrder;
    // Reserves room for every top-level entity. Because inserts also counts the nested ones, this
    // can reserve more than is used.
    order.reserve(static_cast<size_t>(mix.lines + mix.arcs + mix.points + mix.texts + mix.dimensions +
                                      mix.solids + mix.inserts + mix.images));
    doc.lines.reserve(static_cast<size_t>(mix.lines));
    // Each kind is added as one run, so the draw order groups the entities by kind.
    for (int64_t i = 0; i < mix.lines; ++i) build::Add(doc, Line(rnd));
    for (int64_t i = 0; i < mix.arcs; ++i) build::Add(doc, Arc(rnd));
    for (int64_t i = 0; i < mix.points; ++i) build::Add(doc, Point(rnd, false));
    for (int64_t i = 0; i < mix.texts; ++i) build::Add(doc, Text(rnd, Words(rnd)));
    for (int64_t i = 0; i < mix.dimensions; ++i) build::Add(doc, Dimension(rnd, version));
    for (int64_t i = 0; i < mix.solids; ++i) build::Add(doc, Solid(rnd));

    // Definitions in three levels: leaves hold lines and a text, the middle
    // level inserts two leaves, the top level inserts two middle ones. Block
    // numbers start at 1 so that renumbering on save is visible.
    int64_t defs = mix.blockDefs;
    // Six definitions (Medium) give leaves 1–2, middles 3–4 and tops 5–6; with a single definition
    // there is one leaf and no middles.
    int64_t leaves = std::max<int64_t>(defs / 3, defs > 0 ? 1 : 0);
    int64_t middles = std::max<int64_t>(0, std::min(defs - leaves, defs / 3));
    int64_t nested = 0;
    for (int64_t i = 0; i < defs; ++i) {
        BlockDef d;
        d.att = Attr(rnd);
        d.nNumber = static_cast<uint32_t>(i + 1);
        d.strName = u"部品" + IntToDecStr(static_cast<int32_t>(i + 1));
        if (i < leaves) {
            for (int k = 0; k < 4; ++k) build::Add(d, Line(rnd));
            build::Add(d, Text(rnd, Words(rnd)));
            build::Add(d, Point(rnd, true));
        } else {
            // A middle inserts numbers 1..leaves and a top inserts leaves+1..leaves+middles, e.g.
            // 3..4 for six definitions. Each of these adds two inserts, which are counted in
            // nested.
            int64_t lo = i < leaves + middles ? 0 : leaves;
            int64_t span = i < leaves + middles ? leaves : std::max<int64_t>(middles, 1);
            for (int k = 0; k < 2; ++k) {
                build::Add(d, Insert(rnd, static_cast<uint32_t>(lo + rnd.below(static_cast<int>(span)) + 1)));
                ++nested;
            }
        }
        build::AddDefinition(doc, std::move(d));
    }
    // Nested inserts come off the requested total, leaving at least one top-level insert whenever
    // definitions exist. Medium gives 20 - 8 = 12; Large gives 50,000 - 2 * 1,334 = 47,332.
    int64_t topInserts = defs > 0 ? std::max<int64_t>(1, mix.inserts - nested) : 0;
    for (int64_t i = 0; i < topInserts; ++i)
        build::Add(doc, Insert(rnd, static_cast<uint32_t>(rnd.below(static_cast<int>(defs)) + 1)));

    if (version >= kVerImages && mix.images > 0 && !doc.imageFolder.empty()) {
        std::vector<uint8_t> data(static_cast<size_t>(mix.imageBytes));
        for (int i = 0; i < mix.images; ++i) {
            // Photographs are compressed already: fill with noise, then a
            // repeated stretch that gzip can shrink a little.
            for (size_t k = 0; k < data.size(); k += 8) {
                // The buffer is refilled with fresh draws for every image, eight bytes at a time;
                // the last copy is cut to what is left.
                uint64_t v = rnd.next();
                std::memcpy(&data[k], &v, std::min<size_t>(8, data.size() - k));
            }
            std::u16string name = u"photo" + IntToDecStr(i) + u".jpg";
            // An image whose gzip file cannot be written gets neither a table entry nor a
            // referencing text.
            if (!WriteGzip(NativePath(doc.imageFolder + name + u".gz"), data)) continue;
            build::AddImage(doc, {name + u".gz", 0, false});
            // The table entry names the .gz file, while the text names the same file without that
            // suffix.
            build::Add(doc, Text(rnd, u"^@BM%temp%" + name + u",0,0,100,75,0"));
        }
    }

    // Both settings follow unicode, so the flag and the save option agree.
    doc.hasUtf16Strings = unicode;
    doc.SetSaveOptions(unicode ? kOptUnicode : 0);
    // This runs last, once every definition and insert exists.
    doc.BuildBlockTree();
}

bool WriteDrawing(const std::u16string& path, const DrawingMix& mix, int32_t version, bool unicode,
                  const std::u16string& imageFolder) {
    // The image folder must be set before Generate, which writes images only when it is non-empty.
    Drawing doc;
    doc.imageFolder = imageFolder;
    doc.writeImageFiles = doc.readImageTable = true;
    Generate(doc, mix, version, unicode);
    const bool ok = static_cast<bool>(doc.Save(path, version));
    // Runs whether or not the save succeeded; the return value reflects the save alone.
    doc.DeletePackedImageFiles();
    return ok;
}

}  // namespace morvane::gen
