// Byte forms of text: Shift_JIS (Windows code page 932, the strings of JWW
// files and settings files without a byte-order mark), UTF-16 little-endian
// (the Unicode strings of JWW files), UTF-8 and the file system's own names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

using ByteBuffer = std::vector<uint8_t>;

// ---- Encodings -------------------------------------------------------------------
// Shift_JIS means Windows code page 932, converted as Windows converts it.
// The conversion is table driven and safe to use from several threads.

std::u16string AnsiBytesToStr(const uint8_t* bytes, size_t n);
inline std::u16string AnsiBytesToStr(const ByteBuffer& b) { return AnsiBytesToStr(b.data(), b.size()); }
ByteBuffer StrToAnsiBytes(std::u16string_view s);
// Appends the Shift_JIS bytes of s to out (no terminator); the fast path of the writer.
void AppendAnsiBytes(std::u16string_view s, ByteBuffer& out);
int AnsiByteLength(std::u16string_view s);
std::u16string WideBytesToStr(const uint8_t* bytes, size_t n);
inline std::u16string WideBytesToStr(const ByteBuffer& b) { return WideBytesToStr(b.data(), b.size()); }
ByteBuffer StrToWideBytes(std::u16string_view s);
// Appends n bytes of value v.
void FillBytes(int v, int n, ByteBuffer& b);

// UTF-8 <-> UTF-16 for the edges of the program (command line, settings file, GUI).
std::u16string Utf8ToStr(std::string_view s);
std::string StrToUtf8(std::u16string_view s);
// File-system names and the command line's arguments on Linux are bytes,
// mostly UTF-8. NativeToStr keeps every byte of a sequence that is no UTF-8
// (a Shift_JIS name unpacked from an archive made on Windows) as the lone
// surrogate U+DC80..U+DCFF, and StrToNative gives those bytes back, so that a
// name read from the system names the same file again. Elsewhere both work
// as the UTF-8 pair above.
std::u16string NativeToStr(std::string_view s);
std::string StrToNative(std::u16string_view s);

}  // namespace morvane
