// One character of code page 932 as the system's converter (glibc's iconv
// "CP932") decodes it: what the built-in Shift_JIS tables are made from, and
// checked against.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <cstring>

namespace morvane {

class SystemCp932 {
public:
    SystemCp932() : cd_(iconv_open("UTF-16LE", "CP932")) {}
    ~SystemCp932() {
        if (ok()) iconv_close(cd_);
    }
    SystemCp932(const SystemCp932&) = delete;
    SystemCp932& operator=(const SystemCp932&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The character of the n (1 or 2) bytes, or 0 when the converter has none.
    char16_t decode(const uint8_t* bytes, int n) const {
        if (!ok()) return 0;
        char in[2];
        std::memcpy(in, bytes, n);
        char out[8];
        char* ip = in;
        char* op = out;
        size_t inLeft = n, outLeft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &ip, &inLeft, &op, &outLeft) == static_cast<size_t>(-1)) return 0;
        if (inLeft != 0 || sizeof out - outLeft != 2) return 0;
        return static_cast<char16_t>(static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8);
    }

    // The lead bytes of code page 932, in the order of the rows of the pair table.
    static constexpr bool IsLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

private:
    iconv_t cd_;
};

}  // namespace morvane
