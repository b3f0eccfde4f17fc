// Temporary folders, whole-file bytes and gzip data for the file tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/Encoding.h"

namespace morvane::testfiles {

using Bytes = std::vector<uint8_t>;

// A folder of its own for one test (tests run in parallel), removed at the end.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag = "");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // A file in the folder, as the document's paths are given.
    std::u16string U16(const std::string& name) const { return Utf8ToStr((path_ / name).string()); }

private:
    std::filesystem::path path_;
};

// Names in a folder, sorted; hidden files included.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

Bytes ReadBytes(const std::filesystem::path& p);
void WriteBytes(const std::filesystem::path& p, const Bytes& b);
inline Bytes BytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Bytes that do not compress to nothing: a small generator, stable across runs.
Bytes Pattern(size_t n, uint32_t seed = 1);

// One gzip member of `data`.
Bytes Gzip(const Bytes& data);
Bytes Gunzip(const Bytes& gz);

inline void Append(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }
void PutI32(Bytes& to, int32_t v);

}  // namespace morvane::testfiles
