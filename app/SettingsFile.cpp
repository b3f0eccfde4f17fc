#include "app/SettingsFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

#include "app/OptionRules.h"
#include "support/AtomicFile.h"
#include "support/Encoding.h"
#include "support/Numbers.h"
#include "support/Paths.h"

namespace morvane {

namespace {

// ---- The line table --------------------------------------------------------
// Each line of the file is declared once, as its number and the field it
// holds; reading and writing are both derived from that one declaration. The
// accessors are generic lambdas, so one of them serves the reader (on
// AppSettings&) and the writer (on const AppSettings&).

struct SettingsLine {
    int line;  // 1-based position in the file
    // Folder lines are written with the bytes of a name that is no UTF-8 (a
    // folder unpacked from a Windows archive keeps its Shift_JIS name), so
    // that they name the same folder when read back; other texts are UTF-8
    // throughout.
    bool folder = false;
    std::function<void(AppSettings&, const std::u16string&)> read;
    std::function<std::u16string(const AppSettings&)> write;
};

// Every text is one line of the file: a line break inside it (a folder name
// may hold one on Linux) would shift every later line, so it is dropped.
std::u16string OneLine(std::u16string s) {
    std::erase_if(s, [](char16_t c) { return c == u'\r' || c == u'\n'; });
    return s;
}

template <class Field>
SettingsLine Number(int line, Field field) {
    return {line, false, [field](AppSettings& a, const std::u16string& t) { field(a) = StrToIntOrZero(t); },
            [field](const AppSettings& a) { return IntToDecStr(field(a)); }};
}

template <class Field>
SettingsLine Text(int line, Field field, bool folder = false) {
    return {line, folder, [field](AppSettings& a, const std::u16string& t) { field(a) = t; },
            [field](const AppSettings& a) { return OneLine(field(a)); }};
}

template <class Field>
SettingsLine Folder(int line, Field field) {
    return Text(line, field, true);
}

template <class Field>
SettingsLine Flag(int line, Field field) {
    return {line, false, [field](AppSettings& a, const std::u16string& t) { field(a) = StrToBoolLoose(t); },
            [field](const AppSettings& a) { return BoolToStr01(field(a)); }};
}

// One box of a choice: the line is "1" when the choice is that box's value;
// reading it acts as a click on the box (OptionRules.h).
template <class Field, class Value>
SettingsLine Box(int line, Field field, Value box) {
    return {line, false,
            [field, box](AppSettings& a, const std::u16string& t) { SetChoiceBox(field(a), box, StrToBoolLoose(t)); },
            [field, box](const AppSettings& a) { return BoolToStr01(field(a) == box); }};
}

SettingsLine DestinationLine(int line, Destination button) {
    return {line, false,
            [button](AppSettings& a, const std::u16string& t) {
                SetDestinationButton(a.destination, button, StrToBoolLoose(t));
            },
            [button](const AppSettings& a) { return BoolToStr01(a.destination == button); }};
}

constexpr int kFirstScreenWidthLine = 26, kFirstPrinterWidthLine = 35;
// For colour n, red on line 51 + 3n, green on 52 + 3n, blue on 53 + 3n (lines 54..110).
constexpr int kFirstColourLine = 54;

std::vector<SettingsLine> BuildLineTable() {
    using C = Choice;
    using B = TextBackground;
    using D = Destination;
    std::vector<SettingsLine> t = {
        Number(1, [](auto& a) -> auto& { return a.window.left; }),
        Number(2, [](auto& a) -> auto& { return a.window.top; }),
        Number(3, [](auto& a) -> auto& { return a.window.width; }),
        Number(4, [](auto& a) -> auto& { return a.window.height; }),
        DestinationLine(5, D::Desktop),
        DestinationLine(6, D::Documents),
        DestinationLine(7, D::SourceFolder),
        DestinationLine(8, D::ChosenFolder),
        Folder(9, [](auto& a) -> auto& { return a.chosenFolder; }),
        Folder(10, [](auto& a) -> auto& { return a.lastOpenedFolder; }),
        Number(11, [](auto& a) -> auto& { return a.openFilterIndex; }),
        Folder(12, [](auto& a) -> auto& { return a.lastAskedFolder; }),
        Flag(13, [](auto& a) -> auto& { return a.drawing.memoUpper.change; }),
        Text(14, [](auto& a) -> auto& { return a.drawing.memoUpper.text; }),
        Flag(15, [](auto& a) -> auto& { return a.drawing.memoLower.change; }),
        Text(16, [](auto& a) -> auto& { return a.drawing.memoLower.text; }),
        Flag(17, [](auto& a) -> auto& { return a.drawing.changePaperSize; }),
        Number(18, [](auto& a) -> auto& { return a.drawing.paperSizeIndex; }),
        Box(19, [](auto& a) -> auto& { return a.drawing.lineWidthsIn100thMm; }, C::Off),
        Box(20, [](auto& a) -> auto& { return a.drawing.lineWidthsIn100thMm; }, C::On),
        Box(21, [](auto& a) -> auto& { return a.drawing.screenPointRadius; }, C::Off),
        Box(22, [](auto& a) -> auto& { return a.drawing.screenPointRadius; }, C::On),
        Box(23, [](auto& a) -> auto& { return a.drawing.printerPointRadius; }, C::Off),
        Box(24, [](auto& a) -> auto& { return a.drawing.printerPointRadius; }, C::On),
        Flag(25, [](auto& a) -> auto& { return a.drawing.screenPenWidths.change; }),
        Flag(34, [](auto& a) -> auto& { return a.drawing.printerPenWidths.change; }),
        Box(43, [](auto& a) -> auto& { return a.drawing.imagesAndSolidsFirst; }, C::Off),
        Box(44, [](auto& a) -> auto& { return a.drawing.imagesAndSolidsFirst; }, C::On),
        Number(45, [](auto& a) -> auto& { return a.drawing.imagesFirstVariant; }),
        Box(46, [](auto& a) -> auto& { return a.drawing.textsLast; }, C::Off),
        Box(47, [](auto& a) -> auto& { return a.drawing.textsLast; }, C::On),
        Box(48, [](auto& a) -> auto& { return a.drawing.textBackground; }, B::Off),
        Box(49, [](auto& a) -> auto& { return a.drawing.textBackground; }, B::Outline),
        Box(50, [](auto& a) -> auto& { return a.drawing.textBackground; }, B::StringRange),
        Text(51, [](auto& a) -> auto& { return a.drawing.textBackgroundMargin; }),
        Flag(52, [](auto& a) -> auto& { return a.drawing.changeScreenColours; }),
        Flag(53, [](auto& a) -> auto& { return a.drawing.changePrinterColours; }),
        DestinationLine(111, D::AskEachRun),
        Text(112, [](auto& a) -> auto& { return a.themeName; }),
        Flag(113, [](auto& a) -> auto& { return a.drawing.utf16Strings; }),
    };
    for (size_t pen = 0; pen < kPenCount; ++pen) {
        const int i = static_cast<int>(pen);
        t.push_back(Text(kFirstScreenWidthLine + i,
                         [pen](auto& a) -> auto& { return a.drawing.screenPenWidths.texts[pen]; }));
        t.push_back(Text(kFirstPrinterWidthLine + i,
                         [pen](auto& a) -> auto& { return a.drawing.printerPenWidths.texts[pen]; }));
    }
    for (size_t c = 0; c < kColourNumberCount; ++c) {
        const int first = kFirstColourLine + 3 * static_cast<int>(c);
        t.push_back(Text(first, [c](auto& a) -> auto& { return a.drawing.colours[c].red; }));
        t.push_back(Text(first + 1, [c](auto& a) -> auto& { return a.drawing.colours[c].green; }));
        t.push_back(Text(first + 2, [c](auto& a) -> auto& { return a.drawing.colours[c].blue; }));
    }
    std::sort(t.begin(), t.end(), [](const SettingsLine& x, const SettingsLine& y) { return x.line < y.line; });
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].line != static_cast<int>(i) + 1) throw std::logic_error("settings line table has a gap or a twin");
    if (t.size() != kSettingsLineCount) throw std::logic_error("settings line table is not 113 lines long");
    return t;
}

// The table in file order, one entry per line 1..113.
const std::vector<SettingsLine>& LineTable() {
    static const std::vector<SettingsLine> table = BuildLineTable();
    return table;
}

// ---- Reading ---------------------------------------------------------------------

bool ReadFileBytes(const std::string& native, ByteBuffer& bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(native, ec)) return false;
    uintmax_t size = std::filesystem::file_size(native, ec);
    if (ec || size > kMaxSettingsFileBytes) return false;
    std::ifstream in(native, std::ios::binary);
    if (!in) return false;
    // One byte more than the size tells a file that grew meanwhile.
    bytes.resize(static_cast<size_t>(size) + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return false;
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes.size() <= size;
}

// The text of the file by its byte-order mark: UTF-8, UTF-16 LE or BE; a file
// without one is Shift_JIS. UTF-8 is decoded keeping the bytes of sequences
// that are no UTF-8 (`utf8` tells), for the folder lines.
std::u16string DecodeSettingsText(const ByteBuffer& b, bool& utf8) {
    const size_t n = b.size();
    utf8 = n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;
    if (utf8) return NativeToStr(std::string_view(reinterpret_cast<const char*>(b.data()) + 3, n - 3));
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return WideBytesToStr(b.data() + 2, n - 2);
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        ByteBuffer swapped(b.begin() + 2, b.end());
        for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
        return WideBytesToStr(swapped);
    }
    return AnsiBytesToStr(b);
}

// Lines end at CR LF, CR or LF; a final line end does not start another line.
// Only the first `maxLines` lines are taken.
std::vector<std::u16string> SplitLines(const std::u16string& text, size_t maxLines) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (start < text.size() && lines.size() < maxLines) {
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) end = text.size();
        lines.emplace_back(text, start, end - start);
        start = end;
        if (start < text.size() && text[start] == u'\r') ++start;
        if (start < text.size() && text[start] == u'\n' && (start == end || text[start - 1] == u'\r'))
            ++start;
    }
    return lines;
}

// ---- Writing ---------------------------------------------------------------------

std::string SettingsFileBytes(const AppSettings& a) {
    std::string out = "\xEF\xBB\xBF";
    for (const SettingsLine& l : LineTable()) {
        const std::u16string text = l.write(a);
        out += l.folder ? StrToNative(text) : StrToUtf8(text);
        out += "\r\n";
    }
    return out;
}

}  // namespace

bool ReadSettingsFile(const std::u16string& path, const std::u16string& programFolder, AppSettings& settings) {
    settings = AppSettings{};
    settings.lastAskedFolder = programFolder;
    ByteBuffer bytes;
    if (path.empty() || !ReadFileBytes(NativePath(path), bytes)) return false;
    bool utf8 = false;
    std::vector<std::u16string> lines = SplitLines(DecodeSettingsText(bytes, utf8), kSettingsLineCount);
    const std::vector<SettingsLine>& table = LineTable();
    for (size_t i = 0; i < lines.size(); ++i) {
        // A text line's odd bytes become U+FFFD, as UTF-8 decoding gives them.
        if (utf8 && !table[i].folder) lines[i] = Utf8ToStr(StrToNative(lines[i]));
        table[i].read(settings, lines[i]);
    }
    return true;
}

bool WriteSettingsFile(const std::u16string& path, const AppSettings& settings) {
    if (path.empty()) return false;
    // Keeps the permissions of the file it replaces; a new one gets rw-r--r--.
    AtomicFile::Options options;
    options.sync = true;
    options.newFileMode = 0644;
    AtomicFile file;
    std::string why;
    std::u16string used;
    if (!file.Create(path, AtomicFile::Mode::Replace, why, options)) return false;
    const std::string bytes = SettingsFileBytes(settings);
    return WriteAll(file.fd(), bytes.data(), bytes.size()) && file.Finish(why) && file.Commit(used, why);
}

}  // namespace morvane
