/*
 * Gives a test its own scratch folder, moves whole files as bytes, and makes reproducible filler
 * data. It also wraps data in gzip and unwraps it through zlib, and appends little-endian
 * integers.
 */
#include "tests/TestFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace morvane::testfiles {

TempFolder::TempFolder(const std::string& tag) {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Parameterised test names contain '/', which would otherwise make a subfolder.
    std::replace(test.begin(), test.end(), '/', '_');
    // The process id, test name and tag make up the name, so parallel processes, and two folders
    // with different tags in one test, do not collide.
    path_ = std::filesystem::temp_directory_path() /
            ("morvane_" + std::to_string(::getpid()) + "_" + test + (tag.empty() ? "" : "_" + tag));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    // The seed is mixed into the start state, then each byte is the top byte of a linear
    // congruential step, so equal seeds give equal bytes.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(x >> 24);
    }
    return b;
}

Bytes Gzip(const Bytes& data) {
    z_stream zs{};
    // Window bits 31 (15 plus 16) asks zlib for a gzip header and trailer; failures become test
    // failures, not exceptions.
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound plus a margin holds the whole output, so a single Z_FINISH call completes the
    // stream.
    Bytes out(deflateBound(&zs, data.size()) + 64);
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

Bytes Gunzip(const Bytes& gz) {
    z_stream zs{};
    EXPECT_EQ(inflateInit2(&zs, 31), Z_OK);
    Bytes out;
    zs.next_in = const_cast<Bytef*>(gz.data());
    zs.avail_in = static_cast<uInt>(gz.size());
    uint8_t buf[65536];
    int rc = Z_OK;
    // inflate returns Z_OK while it makes progress. The loop stops at Z_STREAM_END after the first
    // member, or on any error, which the check below reports.
    while (rc == Z_OK) {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - zs.avail_out));
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    inflateEnd(&zs);
    return out;
}

void PutI32(Bytes& to, int32_t v) {
    for (int i = 0; i < 4; ++i) to.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

}  // namespace morvane::testfiles
