/*
 * Compares two drawings field by field and gathers every difference into one gtest assertion
 * result. Compare walks the header, the tables, the extended tables, the entities in draw order,
 * the reached block definitions and the bound images, feeding each pair of values to one Diff. In
 * Kept mode, a field the writer normalises is compared only when its value in `before` passes the
 * matching *Normal predicate. All mode compares such fields regardless, and adds the header's ID,
 * version and counts. Entities are paired by their position among the draw-order entries that name
 * an existing entity, and block numbers from `before` are mapped through SavedBlockNumber.
 */
#include "tests/DocCompare.h"

#include <algorithm>

namespace morvane::doccompare {

// Kept checks what a save and reload preserves, while All requires every compared field to match.
enum class Mode { Kept, All };

// Strings are shown as UTF-8 in quotes, so a difference in a name can be read in the failure
// message.
std::string Show(const std::u16string& s) { return "\"" + StrToUtf8(s) + "\""; }
std::string Show(double v) {
    std::ostringstream o;
    // Seventeen significant digits make two doubles that differ only in their last bits print
    // differently. For example, 0.1 prints as 0.10000000000000001.
    o.precision(17);
    o << v;
    return o.str();
}
// The fallback for integers. A uint8_t goes through std::to_string as an integer, so a pen style
// prints as a number, not as a character.
template <class T>
std::string Show(T v) {
    return std::to_string(v);
}

// Collects the differences; shows the first ones in full.
class Diff {
public:
    explicit Diff(Mode mode) : mode_(mode) {}
    Mode mode() const { return mode_; }
    bool all() const { return mode_ == Mode::All; }

    // Doubles compare by their bits, however the call names the type: a NaN
    // read must come back as that NaN, and -0.0 must not come back as 0.0.
    template <class T>
    void Same(const std::string& where, T a, T b) {
        if constexpr (std::is_same_v<T, double>) {
            if (std::bit_cast<uint64_t>(a) != std::bit_cast<uint64_t>(b)) Report(where, Show(a), Show(b));
        } else {
            // Only operator== is needed, so any comparable field type works here.
            if (!(a == b)) Report(where, Show(a), Show(b));
        }
    }
    void Same(const std::string& where, const std::u16string& a, const std::u16string& b) {
        if (a != b) Report(where, Show(a), Show(b));
    }
    // A field the writer normalises: compared when its value was normal (or
    // always, in Mode::All).
    template <class T>
    void SameIfNormal(bool normal, const std::string& where, T a, T b) {
        // For example, a text size of 0 in `before` is not normal, so Kept skips it whatever
        // `after` holds, while All still compares it.
        if (normal || all()) Same(where, a, b);
    }
    // Sizes are widened to uint64_t so that every count takes the same path and prints the same
    // way.
    void Count(const std::string& where, size_t a, size_t b) { Same<uint64_t>(where, a, b); }

    ::testing::AssertionResult Result() const {
        // No differences gives success. Otherwise the total count heads the listed lines, and
        // "..." marks that more differed than were kept.
        if (count_ == 0) return ::testing::AssertionSuccess();
        auto r = ::testing::AssertionFailure();
        r << count_ << " field(s) differ (before != after):";
        for (const auto& l : lines_) r << "\n  " << l;
        if (count_ > lines_.size()) r << "\n  ...";
        return r;
    }

private:
    void Report(const std::string& where, const std::string& a, const std::string& b) {
        // At most 60 lines are kept, but count_ counts every difference, so the total in Result
        // stays exact.
        if (lines_.size() < 60) lines_.push_back(where + ": " + a + " != " + b);
        ++count_;
    }
    Mode mode_;
    std::vector<std::string> lines_;
    size_t count_ = 0;
};

// For example, At("layers", 3) gives "layers[3]".
std::string At(const std::string& base, size_t i) { return base + "[" + std::to_string(i) + "]"; }

// ---- What the writer leaves unchanged -----------------------------------------------

bool TextSizeNormal(double v) { return v >= 1e-10 && v <= 1e10; }
// A name is normal when CleanStoredText leaves it unchanged.
bool NameNormal(const std::u16string& s) { return CleanStoredText(s) == s; }
// It must also be non-empty after RemoveBlanks, so an empty or all-blank name is not normal.
bool GeneratedNameNormal(const std::u16string& s) { return NameNormal(s) && !RemoveBlanks(s).empty(); }
// Normal values are the range 0 to 0xFFFFFF. A negative value or anything above that range is not.
bool ColorValueNormal(int32_t c) { return c >= 0 && c <= 0xFFFFFF; }

// Pen styles allowed per kind. A line or arc with style 10 or 20 is not normal, and kinds not
// listed accept any style.
bool StyleNormal(int kind, uint8_t s) {
    switch (kind) {
        case kKindLine:
        case kKindEnko: return (s >= 1 && s <= 9) || (s >= 11 && s <= 19) || (s >= 31 && s <= 62);
        case kKindTen: return s == 1 || s == 100;
        case kKindMoji: return s >= 1 && s <= 9;
        default: return true;
    }
}

// Kinds from kKindBlock upward accept any colour. Only solids allow 10, so a line of colour 10 is
// not normal while a solid of colour 10 is; 101 to 356 is normal for both.
bool PenColorNormal(int kind, uint16_t c) {
    if (kind >= kKindBlock) return true;
    int top = kind == kKindSolid ? 10 : 9;
    return (c >= 1 && c <= top) || (c >= 101 && c <= 356);
}

// ---- Header and tables -------------------------------------------------------------------

void CompareHeader(Diff& d, const Drawing& before, const Drawing& after) {
    const DrawingHeader& a = before.header;
    const DrawingHeader& b = after.header;
// The header's fields come from X-macros by type, so a field added to those lists is compared
// without editing this function.
#define MV_SAME(f) d.Same("header." #f, a.f, b.f);
    MORVANE_HEADER_INTS(MV_SAME)
    MORVANE_HEADER_DOUBLES(MV_SAME)
    MV_SAME(strMemo)
#undef MV_SAME
#define MV_ARRAY(f, n) \
    for (size_t i = 0; i < (n); ++i) d.Same(At("header." #f, i), a.f[i], b.f[i]);
    MORVANE_HEADER_ARRAYS(MV_ARRAY)
#undef MV_ARRAY
    d.Same("header.bSenHaba100", a.bSenHaba100, b.bSenHaba100);
    // A print resolution below 1 is not normal.
    d.SameIfNormal(a.nPrtDpi >= 1, "header.nPrtDpi", a.nPrtDpi, b.nPrtDpi);
    d.SameIfNormal(TextSizeNormal(a.dMojiSizeX), "header.dMojiSizeX", a.dMojiSizeX, b.dMojiSizeX);
    d.SameIfNormal(TextSizeNormal(a.dMojiSizeY), "header.dMojiSizeY", a.dMojiSizeY, b.dMojiSizeY);
    // Kept leaves out the ID, the version and the two counts.
    if (d.all()) {
        d.Same("header.jwID", a.jwID, b.jwID);
        d.Same("header.jwVer", a.jwVer, b.jwVer);
        d.Same("header.n1", a.n1, b.n1);
        d.Same("header.n2", a.n2, b.n2);
    }
}

void CompareTables(Diff& d, const Drawing& a, const Drawing& b) {
    // A size mismatch is reported once, and the entries are still compared up to the shorter list.
    d.Count("layerGroups.size", a.layerGroups.size(), b.layerGroups.size());
    for (size_t i = 0; i < std::min(a.layerGroups.size(), b.layerGroups.size()); ++i) {
        const auto &x = a.layerGroups[i], &y = b.layerGroups[i];
        const std::string w = At("layerGroups", i);
        d.Same(w + ".anGLay", x.anGLay, y.anGLay);
        d.Same(w + ".anWriteLay", x.anWriteLay, y.anWriteLay);
        d.Same(w + ".adScale", x.adScale, y.adScale);
        d.Same(w + ".anGLayProtect", x.anGLayProtect, y.anGLayProtect);
        d.SameIfNormal(NameNormal(x.aStrGLayName), w + ".aStrGLayName", x.aStrGLayName, y.aStrGLayName);
    }
    d.Count("layers.size", a.layers.size(), b.layers.size());
    for (size_t i = 0; i < std::min(a.layers.size(), b.layers.size()); ++i) {
        const auto &x = a.layers[i], &y = b.layers[i];
        const std::string w = At("layers", i);
        d.Same(w + ".aanLay", x.aanLay, y.aanLay);
        d.Same(w + ".aanLayProtect", x.aanLayProtect, y.aanLayProtect);
        d.SameIfNormal(NameNormal(x.aStrLayName), w + ".aStrLayName", x.aStrLayName, y.aStrLayName);
    }
    d.Count("pens.size", a.pens.size(), b.pens.size());
    for (size_t i = 0; i < std::min(a.pens.size(), b.pens.size()); ++i) {
        const auto &x = a.pens[i], &y = b.pens[i];
        const std::string w = At("pens", i);
        d.SameIfNormal(ColorValueNormal(x.aPenColor), w + ".aPenColor", x.aPenColor, y.aPenColor);
        // Widths from 1 to 16 are normal.
        d.SameIfNormal(x.anPenWidth >= 1 && x.anPenWidth <= 16, w + ".anPenWidth", x.anPenWidth, y.anPenWidth);
        // The background's printer colour is always written white.
        d.SameIfNormal(ColorValueNormal(x.aPrtPenColor) && (i != 0 || x.aPrtPenColor == 0xFFFFFF),
                       w + ".aPrtPenColor", x.aPrtPenColor, y.aPrtPenColor);
        // Printer widths from 1 to 500 and point radii from 0.1 to 10 are normal.
        d.SameIfNormal(x.anPrtPenWidth >= 1 && x.anPrtPenWidth <= 500, w + ".anPrtPenWidth", x.anPrtPenWidth,
                       y.anPrtPenWidth);
        d.SameIfNormal(x.adPrtTenHankei >= 0.1 && x.adPrtTenHankei <= 10, w + ".adPrtTenHankei", x.adPrtTenHankei,
                       y.adPrtTenHankei);
    }
    // One generic lambda covers the three line-type tables. decay_t strips the reference so the if
    // constexpr can match RandomLineEntry, which has random widths in place of the unit dot field.
    auto lineTypes = [&d](const char* name, const auto& xs, const auto& ys) {
        d.Count(std::string(name) + ".size", xs.size(), ys.size());
        for (size_t i = 0; i < std::min(xs.size(), ys.size()); ++i) {
            const std::string w = At(name, i);
            d.Same(w + ".alLType", xs[i].alLType, ys[i].alLType);
            d.Same(w + ".anTokushuSenPich", xs[i].anTokushuSenPich, ys[i].anTokushuSenPich);
            if constexpr (std::is_same_v<std::decay_t<decltype(xs[i])>, RandomLineEntry>) {
                d.Same(w + ".anRandSenWide", xs[i].anRandSenWide, ys[i].anRandSenWide);
                d.Same(w + ".anPrtRandSenWide", xs[i].anPrtRandSenWide, ys[i].anPrtRandSenWide);
            } else {
                d.Same(w + ".anTokushuSenUintDot", xs[i].anTokushuSenUintDot, ys[i].anTokushuSenUintDot);
            }
            d.Same(w + ".anPrtTokushuSenPich", xs[i].anPrtTokushuSenPich, ys[i].anPrtTokushuSenPich);
        }
    };
    // All three tables share the type and pitch fields and differ only in the fields chosen by the
    // if constexpr.
    lineTypes("lineTypes", a.lineTypes, b.lineTypes);
    lineTypes("randomLineTypes", a.randomLineTypes, b.randomLineTypes);
    lineTypes("extraLineTypes", a.extraLineTypes, b.extraLineTypes);
    d.Count("textStyles.size", a.textStyles.size(), b.textStyles.size());
    for (size_t i = 0; i < std::min(a.textStyles.size(), b.textStyles.size()); ++i) {
        const auto &x = a.textStyles[i], &y = b.textStyles[i];
        const std::string w = At("textStyles", i);
        // Character sizes use the same 1e-10 to 1e10 range as the header's text size.
        d.SameIfNormal(TextSizeNormal(x.adMojiX), w + ".adMojiX", x.adMojiX, y.adMojiX);
        d.SameIfNormal(TextSizeNormal(x.adMojiY), w + ".adMojiY", x.adMojiY, y.adMojiY);
        d.Same(w + ".adMojiD", x.adMojiD, y.adMojiD);
        d.Same(w + ".anMojiCol", x.anMojiCol, y.anMojiCol);
    }
}

// The extended (SXF) tables, carried from version 420.
void CompareExtendedTables(Diff& d, const Drawing& a, const Drawing& b) {
    // Colour values, widths and radii here are compared in both modes. Only the name and the
    // printer colour can be skipped.
    d.Count("sxfColours.size", a.sxfColours.size(), b.sxfColours.size());
    for (size_t i = 0; i < std::min(a.sxfColours.size(), b.sxfColours.size()); ++i) {
        const auto &x = a.sxfColours[i], &y = b.sxfColours[i];
        const std::string w = At("sxfColours", i);
        d.Same(w + ".aPenColor", x.aPenColor, y.aPenColor);
        d.Same(w + ".anPenWidth", x.anPenWidth, y.anPenWidth);
        d.SameIfNormal(GeneratedNameNormal(x.astrUDColorName), w + ".astrUDColorName", x.astrUDColorName,
                       y.astrUDColorName);
        // From entry 17 the printer colour is written as the screen colour.
        d.SameIfNormal(i <= 16 || x.aPrtPenColor == x.aPenColor, w + ".aPrtPenColor", x.aPrtPenColor, y.aPrtPenColor);
        d.Same(w + ".anPrtPenWidth", x.anPrtPenWidth, y.anPrtPenWidth);
        d.Same(w + ".adPrtTenHankei", x.adPrtTenHankei, y.adPrtTenHankei);
    }
    d.Count("sxfLineTypes.size", a.sxfLineTypes.size(), b.sxfLineTypes.size());
    for (size_t i = 0; i < std::min(a.sxfLineTypes.size(), b.sxfLineTypes.size()); ++i) {
        const auto &x = a.sxfLineTypes[i], &y = b.sxfLineTypes[i];
        const std::string w = At("sxfLineTypes", i);
        // The segment count is read from `before`. An entry with an invalid pattern has every
        // pattern field skipped in Kept mode.
        const int seg = x.anUDLTypeSegment;
        // From entry 17 a pattern of other than 2, 4, 6 or 8 segments is
        // replaced by a fixed one.
        const bool valid = i < 17 || seg == 2 || seg == 4 || seg == 6 || seg == 8;
        // Besides an invalid pattern, a line type of 0 is not normal.
        d.SameIfNormal(valid && x.alLType != 0, w + ".alLType", x.alLType, y.alLType);
        d.SameIfNormal(valid, w + ".anTokushuSenUintDot", x.anTokushuSenUintDot, y.anTokushuSenUintDot);
        d.SameIfNormal(valid, w + ".anTokushuSenPich", x.anTokushuSenPich, y.anTokushuSenPich);
        d.SameIfNormal(valid, w + ".anPrtTokushuSenPich", x.anPrtTokushuSenPich, y.anPrtTokushuSenPich);
        d.SameIfNormal(valid && GeneratedNameNormal(x.astrUDLTypeName), w + ".astrUDLTypeName", x.astrUDLTypeName,
                       y.astrUDLTypeName);
        d.SameIfNormal(valid, w + ".anUDLTypeSegment", x.anUDLTypeSegment, y.anUDLTypeSegment);
        // All ten pitch slots are compared, whatever the segment count.
        for (size_t k = 0; k < 10; ++k)
            d.SameIfNormal(valid, At(w + ".aadUDLTypePitch", k), x.aadUDLTypePitch[k], y.aadUDLTypePitch[k]);
    }
}

// ---- Entities -----------------------------------------------------------------------------

// One entity list: the drawing's or a block definition's.
struct EntityList {
    // The members refer into the source drawing or definition, so an EntityList must not outlive
    // what it was made from.
    const std::vector<DrawOrderEntry>& order;
    // For the drawing this is header.n1, not the draw order's size, so Filled walks only the
    // entries the header counts.
    int32_t orderN;
    const std::vector<LineEntity>& line;
    int32_t lineN;
    const std::vector<ArcEntity>& enko;
    int32_t enkoN;
    const std::vector<PointEntity>& ten;
    int32_t tenN;
    const std::vector<TextEntity>& moji;
    int32_t mojiN;
    const std::vector<DimensionEntity>& sunpo;
    int32_t sunpoN;
    const std::vector<SolidEntity>& solid;
    int32_t solidN;
    const std::vector<BlockInsert>& block;
    int32_t blockN;

    // The drawing's order is bounded by the header count. Each list's count is its size.
    static EntityList Of(const Drawing& d) {
        return {d.drawOrder, d.header.n1,  d.lines,  N(d.lines),  d.arcs,  N(d.arcs),  d.points,   N(d.points),
                d.texts, N(d.texts), d.dimensions, N(d.dimensions), d.solids, N(d.solids), d.blockInserts,
                N(d.blockInserts)};
    }
    // A definition has no separate count, so every bound is the size of its own list.
    static EntityList Of(const BlockDef& b) {
        return {b.mNo,   N(b.mNo),   b.mLine,  N(b.mLine),  b.mEnko,  N(b.mEnko),  b.mTen,   N(b.mTen),
                b.mMoji, N(b.mMoji), b.mSunpo, N(b.mSunpo), b.mSolid, N(b.mSolid), b.mBlock, N(b.mBlock)};
    }
    template <class T>
    static int32_t N(const std::vector<T>& v) {
        return static_cast<int32_t>(v.size());
    }
    // A kind from 1 to 7 selects the smaller of its count and its list's size. For example, kind 3
    // with tenN 5 and four points gives 4. Any other kind gives 0, so its entries are never
    // filled.
    int32_t CountOf(int kind) const {
        const int32_t counts[] = {0, lineN, enkoN, tenN, mojiN, sunpoN, solidN, blockN};
        const size_t sizes[] = {0, line.size(), enko.size(), ten.size(), moji.size(), sunpo.size(), solid.size(),
                                block.size()};
        return kind >= 1 && kind <= 7 ? std::min<int32_t>(counts[kind], static_cast<int32_t>(sizes[kind])) : 0;
    }
    // The order entries that name an entity, as the writer walks them.
    std::vector<DrawOrderEntry> Filled() const {
        std::vector<DrawOrderEntry> out;
        // A negative orderN counts as 0, and the bound never passes the entries actually stored.
        const size_t n = std::min<size_t>(orderN > 0 ? static_cast<size_t>(orderN) : 0, order.size());
        for (size_t k = 0; k < n; ++k)
            if (order[k].drawOrder >= 0 && order[k].drawOrder < CountOf(order[k].EntType)) out.push_back(order[k]);
        return out;
    }
};

void CompareAttr(Diff& d, const std::string& w, int kind, const EntityAttr& x, const EntityAttr& y) {
    d.Same<uint32_t>(w + ".lGroup", x.lGroup, y.lGroup);
    // The explicit template arguments keep these narrow fields on the integer path of Same and
    // Show.
    d.SameIfNormal<uint8_t>(StyleNormal(kind, x.nPenStyle), w + ".nPenStyle", x.nPenStyle, y.nPenStyle);
    d.SameIfNormal<uint16_t>(PenColorNormal(kind, x.nPenColor), w + ".nPenColor", x.nPenColor, y.nPenColor);
    // Widths up to 30000 and layer and group numbers up to 15 are normal.
    d.SameIfNormal<uint16_t>(x.nPenWidth <= 30000, w + ".nPenWidth", x.nPenWidth, y.nPenWidth);
    d.SameIfNormal<uint16_t>(x.nLayer <= 15, w + ".nLayer", x.nLayer, y.nLayer);
    d.SameIfNormal<uint16_t>(x.nGLayer <= 15, w + ".nGLayer", x.nGLayer, y.nGLayer);
    // Group and flags are compared in both modes.
    d.Same<uint16_t>(w + ".sFlg", x.sFlg, y.sFlg);
}

void CompareLine(Diff& d, const std::string& w, const LineEntity& x, const LineEntity& y) {
    CompareAttr(d, w, kKindLine, x.att, y.att);
    d.Same<double>(w + ".start_x", x.start_x, y.start_x);
    d.Same<double>(w + ".start_y", x.start_y, y.start_y);
    d.Same<double>(w + ".end_x", x.end_x, y.end_x);
    d.Same<double>(w + ".end_y", x.end_y, y.end_y);
}

void CompareEnko(Diff& d, const std::string& w, const ArcEntity& x, const ArcEntity& y) {
    CompareAttr(d, w, kKindEnko, x.att, y.att);
    d.Same<double>(w + ".start_x", x.start_x, y.start_x);
    d.Same<double>(w + ".start_y", x.start_y, y.start_y);
    d.Same<double>(w + ".dHankei", x.dHankei, y.dHankei);
    d.Same<double>(w + ".radKaishiKaku", x.radKaishiKaku, y.radKaishiKaku);
    d.Same<double>(w + ".radEnkoKaku", x.radEnkoKaku, y.radEnkoKaku);
    d.Same<double>(w + ".radKatamukiKaku", x.radKatamukiKaku, y.radKatamukiKaku);
    d.Same<double>(w + ".dHenpeiRitsu", x.dHenpeiRitsu, y.dHenpeiRitsu);
    d.Same<uint32_t>(w + ".bZenEnFlg", x.bZenEnFlg, y.bZenEnFlg);
}

void CompareTen(Diff& d, const std::string& w, const PointEntity& x, const PointEntity& y) {
    CompareAttr(d, w, kKindTen, x.att, y.att);
    d.Same<double>(w + ".start_x", x.start_x, y.start_x);
    d.Same<double>(w + ".start_y", x.start_y, y.start_y);
    d.Same<uint32_t>(w + ".bKariten", x.bKariten, y.bKariten);
    d.Same<uint32_t>(w + ".nCode", x.nCode, y.nCode);
    d.Same<double>(w + ".radKaitenKaku", x.radKaitenKaku, y.radKaitenKaku);
    d.Same<double>(w + ".dBairitsu", x.dBairitsu, y.dBairitsu);
}

void CompareMoji(Diff& d, const std::string& w, const TextEntity& x, const TextEntity& y) {
    CompareAttr(d, w, kKindMoji, x.att, y.att);
    d.Same<double>(w + ".start_x", x.start_x, y.start_x);
    d.Same<double>(w + ".start_y", x.start_y, y.start_y);
    d.Same<double>(w + ".end_x", x.end_x, y.end_x);
    d.Same<double>(w + ".end_y", x.end_y, y.end_y);
    d.Same<uint32_t>(w + ".nMojiShu", x.nMojiShu, y.nMojiShu);
    d.SameIfNormal<double>(TextSizeNormal(x.dSizeX), w + ".dSizeX", x.dSizeX, y.dSizeX);
    d.SameIfNormal<double>(TextSizeNormal(x.dSizeY), w + ".dSizeY", x.dSizeY, y.dSizeY);
    d.Same<double>(w + ".dKankaku", x.dKankaku, y.dKankaku);
    d.Same<double>(w + ".degKakudo", x.degKakudo, y.degKakudo);
    d.SameIfNormal(NameNormal(x.strFontName), w + ".strFontName", x.strFontName, y.strFontName);
    d.SameIfNormal(NameNormal(x.str), w + ".str", x.str, y.str);
}

void CompareSunpo(Diff& d, const std::string& w, bool sxfFromFile, const DimensionEntity& x,
                         const DimensionEntity& y) {
    CompareAttr(d, w, kKindSunpo, x.att, y.att);
    CompareLine(d, w + ".Sen", x.Sen, y.Sen);
    CompareMoji(d, w + ".Moji", x.Moji, y.Moji);
    // The SXF part of a dimension (mode, auxiliary lines and points) is compared only when
    // `before` is of an SXF version, or in All mode.
    if (!sxfFromFile && !d.all()) return;
    d.Same<uint16_t>(w + ".bSxfMode", x.bSxfMode, y.bSxfMode);
    CompareLine(d, w + ".Ho1", x.Ho1, y.Ho1);
    CompareLine(d, w + ".Ho2", x.Ho2, y.Ho2);
    CompareTen(d, w + ".Te1", x.Te1, y.Te1);
    CompareTen(d, w + ".Te2", x.Te2, y.Te2);
    CompareTen(d, w + ".Kt1", x.Kt1, y.Kt1);
    CompareTen(d, w + ".Kt2", x.Kt2, y.Kt2);
}

void CompareSolid(Diff& d, const std::string& w, const SolidEntity& x, const SolidEntity& y) {
    CompareAttr(d, w, kKindSolid, x.att, y.att);
    d.Same<double>(w + ".start_x", x.start_x, y.start_x);
    d.Same<double>(w + ".start_y", x.start_y, y.start_y);
    d.Same<double>(w + ".end_x", x.end_x, y.end_x);
    d.Same<double>(w + ".end_y", x.end_y, y.end_y);
    d.Same<double>(w + ".DPoint2_x", x.DPoint2_x, y.DPoint2_x);
    d.Same<double>(w + ".DPoint2_y", x.DPoint2_y, y.DPoint2_y);
    d.Same<double>(w + ".DPoint3_x", x.DPoint3_x, y.DPoint3_x);
    d.Same<double>(w + ".DPoint3_y", x.DPoint3_y, y.DPoint3_y);
    d.Same<uint32_t>(w + ".Color", x.Color, y.Color);
}

// Block numbers are renumbered on saving: the insert carries its
// definition's new number.
void CompareBlock(Diff& d, const std::string& w, const Drawing& before, const BlockInsert& x,
                         const BlockInsert& y) {
    CompareAttr(d, w, kKindBlock, x.att, y.att);
    d.Same<double>(w + ".DPKijunTen_x", x.DPKijunTen_x, y.DPKijunTen_x);
    d.Same<double>(w + ".DPKijunTen_y", x.DPKijunTen_y, y.DPKijunTen_y);
    d.Same<double>(w + ".dBairitsuX", x.dBairitsuX, y.dBairitsuX);
    d.Same<double>(w + ".dBairitsuY", x.dBairitsuY, y.dBairitsuY);
    d.Same<double>(w + ".radKaitenKaku", x.radKaitenKaku, y.radKaitenKaku);
    // The number in `before` is mapped to the number it gets on saving before being compared with
    // `after`.
    d.Same<uint32_t>(w + ".nNumber (renumbered)", before.SavedBlockNumber(x.nNumber), y.nNumber);
}

void CompareEntities(Diff& d, const std::string& w, const Drawing& before, bool sxfFromFile,
                            const EntityList& a, const EntityList& b) {
    // Both sides are reduced to their filled entries, so the k-th entry of one side is paired with
    // the k-th of the other.
    const std::vector<DrawOrderEntry> xs = a.Filled(), ys = b.Filled();
    d.Count(w + " entities", xs.size(), ys.size());
    for (size_t k = 0; k < std::min(xs.size(), ys.size()); ++k) {
        const std::string e = At(w, k);
        // When the kinds differ, only the kind is reported, since the two records cannot be
        // compared.
        if (xs[k].EntType != ys[k].EntType) {
            d.Same(e + ".EntType", xs[k].EntType, ys[k].EntType);
            continue;
        }
        // Both indices are valid, because Filled kept only entries inside their kind's count.
        const size_t i = static_cast<size_t>(xs[k].drawOrder), j = static_cast<size_t>(ys[k].drawOrder);
        // Filled keeps only kinds 1 to 7, and each has a case here.
        switch (xs[k].EntType) {
            case kKindLine: CompareLine(d, e + " line", a.line[i], b.line[j]); break;
            case kKindEnko: CompareEnko(d, e + " arc", a.enko[i], b.enko[j]); break;
            case kKindTen: CompareTen(d, e + " point", a.ten[i], b.ten[j]); break;
            case kKindMoji: CompareMoji(d, e + " text", a.moji[i], b.moji[j]); break;
            case kKindSunpo: CompareSunpo(d, e + " dimension", sxfFromFile, a.sunpo[i], b.sunpo[j]); break;
            case kKindSolid: CompareSolid(d, e + " solid", a.solid[i], b.solid[j]); break;
            case kKindBlock: CompareBlock(d, e + " insert", before, a.block[i], b.block[j]); break;
        }
    }
}

// The definitions the drawing reaches, in order, against all definitions of
// the drawing loaded again (only reached ones were saved).
void CompareBlockDefs(Diff& d, const Drawing& a, const Drawing& b, bool sxfFromFile) {
    // Reached definitions are those with ref_flag set, kept in the drawing's order.
    std::vector<const BlockDef*> reached;
    const size_t n = a.blockDefs.size();
    for (size_t i = 0; i < n; ++i)
        if (a.blockDefs[i].ref_flag) reached.push_back(&a.blockDefs[i]);
    const size_t m = b.blockDefs.size();
    // Every definition of the reloaded drawing is compared against the reached ones, position by
    // position.
    d.Count("reached blockDefs", reached.size(), m);
    for (size_t k = 0; k < std::min(reached.size(), m); ++k) {
        const BlockDef &x = *reached[k], &y = b.blockDefs[k];
        const std::string w = At("blockDefs", k);
        CompareAttr(d, w, kKindBlockDef, x.att, y.att);
        d.Same<uint32_t>(w + ".nNumber (renumbered)", a.SavedBlockNumber(x.nNumber), y.nNumber);
        d.Same<uint32_t>(w + ".bRefferd", x.bRefferd, y.bRefferd);
        d.Same<uint32_t>(w + ".dtime", x.dtime, y.dtime);
        d.SameIfNormal(NameNormal(x.strName), w + ".strName", x.strName, y.strName);
        // The nested entities are compared against `a` so that block numbers inside definitions
        // are mapped too.
        CompareEntities(d, w + ".m", a, sxfFromFile, EntityList::Of(x), EntityList::Of(y));
    }
}

// ---- Bound images --------------------------------------------------------------------------

// Kept: the images the save of `before` wrote (marked exf). All: every entry.
void CompareImages(Diff& d, const Drawing& a, const Drawing& b) {
    // Kept pairs only the images marked exf with the reloaded list, while All pairs every image.
    std::vector<const BoundImage*> xs;
    for (const BoundImage& image : a.images)
        if (d.all() || image.exf) xs.push_back(&image);
    d.Count("images", xs.size(), b.images.size());
    for (size_t k = 0; k < std::min<size_t>(xs.size(), b.images.size()); ++k) {
        d.Same(At("images", k) + ".Fname", xs[k]->Fname, b.images[k].Fname);
        d.Same(At("images", k) + ".Fsize", xs[k]->Fsize, b.images[k].Fsize);
    }
}

::testing::AssertionResult Compare(const Drawing& a, const Drawing& b, Mode mode) {
    Diff d(mode);
    // Drawings from kVerSxf onward carry the extended tables and the SXF part of dimensions.
    const bool fromSxfVersion = a.header.jwVer >= kVerSxf;
    CompareHeader(d, a, b);
    CompareTables(d, a, b);
    // Below the SXF version, Kept skips the extended tables.
    if (fromSxfVersion || d.all()) CompareExtendedTables(d, a, b);
    // The drawing's own entities use the path prefix "Ent", and the definitions' entities use
    // "blockDefs[k].m".
    CompareEntities(d, "Ent", a, fromSxfVersion, EntityList::Of(a), EntityList::Of(b));
    CompareBlockDefs(d, a, b, fromSxfVersion);
    CompareImages(d, a, b);
    return d.Result();
}

}  // namespace morvane::doccompare

namespace morvane {

::testing::AssertionResult KeptFieldsEqual(const Drawing& before, const Drawing& after) {
    // `before` is the drawing that was saved and `after` is the same drawing loaded again.
    return doccompare::Compare(before, after, doccompare::Mode::Kept);
}

::testing::AssertionResult AllFieldsEqual(const Drawing& a, const Drawing& b) {
    // Every field is compared, including those the writer normalises and the header's version and
    // counts.
    return doccompare::Compare(a, b, doccompare::Mode::All);
}

}  // namespace morvane
