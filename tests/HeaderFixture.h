// Builds the header section of a JWW file for any version, row by row in the
// format's field order, independently of the header writer. Every field gets a
// distinct value, chosen so that the writer's normalisations leave it as it is:
// reading the bytes and writing them back for the same version must give the
// same bytes. The fixture remembers, per field, the value it wrote (or that the
// field is absent in this version), the field's offset and where each row starts.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "jww/Drawing.h"

namespace morvane::testing {

class HeaderFixture {
public:
    explicit HeaderFixture(int32_t ver, bool unicode = false) : ver_(ver), unicode_(unicode) { Build(); }

    std::vector<uint8_t> bytes;
    std::vector<size_t> rowStarts;        // offset of every row the version carries, then the end
    std::map<std::string, size_t> offsetOf;  // by field key, e.g. "textStyles[3].adMojiX"

    // Expects every field of doc to hold what the fixture wrote, and the fields
    // this version does not carry to hold the values of an empty document.
    void ExpectLoaded(Drawing& doc) const;

    // Overwrites the stored value of a field (after the fixture has been built).
    template <class T>
    void Patch(const std::string& key, T v) {
        std::memcpy(&bytes.at(offsetOf.at(key)), &v, sizeof v);
    }

    static void SizeTables(Drawing& d) { d.SizeTables(); }

private:
    struct Field {
        std::string key;
        std::function<double(Drawing&)> get;
        std::function<std::u16string(Drawing&)> getText;
        double value = 0;
        std::u16string text;
        bool present = true;
    };

    int32_t ver_;
    bool unicode_;
    bool writing_ = true;  // false inside a row this version does not carry
    int i_ = 0, j_ = 0;    // table indices substituted for [i] and [j] in keys
    int next_ = 1;         // source of distinct values

    std::string Key(std::string expr) const {
        auto put = [&](const char* mark, int v) {
            if (auto p = expr.find(mark); p != std::string::npos) expr.replace(p, 3, "[" + std::to_string(v) + "]");
        };
        put("[i]", i_);
        put("[j]", j_);
        return expr;
    }
    void Raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // A field that a later row of this version carries (the short zoom form
    // before 231) is expected as written, not as absent.
    void Add(Field f) {
        f.present = writing_;
        if (f.present) std::erase_if(fields_, [&](const Field& g) { return g.key == f.key; });
        fields_.push_back(std::move(f));
    }

    template <class Get>
    void I32(const char* expr, Get get, int32_t v) {
        std::string key = Key(expr);
        if (writing_) {
            offsetOf[key] = bytes.size();
            Raw(&v, 4);
        }
        Add({key, [get](Drawing& d) { return double(get(d)); }, {}, double(v), {}});
    }
    template <class Get>
    void F64(const char* expr, Get get, double v) {
        std::string key = Key(expr);
        if (writing_) {
            offsetOf[key] = bytes.size();
            Raw(&v, 8);
        }
        Add({key, [get](Drawing& d) { return double(get(d)); }, {}, v, {}});
    }
    template <class Get>
    void I32(const char* expr, Get get) { I32(expr, get, next_++); }
    template <class Get>
    void F64(const char* expr, Get get) { F64(expr, get, next_++ + 0.25); }
    // A field that the reader derives; no bytes.
    template <class Get>
    void Derived(const char* expr, Get get, double v) {
        Add({Key(expr), [get](Drawing& d) { return double(get(d)); }, {}, v, {}});
    }
    template <class Get>
    void Str(const char* expr, Get get, const std::u16string& s) {
        std::string key = Key(expr);
        if (writing_) {
            offsetOf[key] = bytes.size();
            WriteString(s);
        }
        Add({key, {}, [get](Drawing& d) { return std::u16string(get(d)); }, 0, s});
    }
    // Strings of the fixture are ASCII, so their Shift_JIS bytes are their code units.
    void WriteString(const std::u16string& s) {
        auto length = [&](size_t n) {
            if (n < 255) {
                bytes.push_back(uint8_t(n));
            } else {
                bytes.push_back(0xFF);
                bytes.push_back(uint8_t(n & 0xFF));
                bytes.push_back(uint8_t(n >> 8));
            }
        };
        if (unicode_) {
            bytes.insert(bytes.end(), {0xFF, 0xFE, 0xFF});
            length(s.size());
            Raw(s.data(), s.size() * 2);
        } else {
            length(s.size());
            for (char16_t c : s) bytes.push_back(uint8_t(c));
        }
    }
    template <class Body>
    void Row(bool present, Body body) {
        if (present) rowStarts.push_back(bytes.size());
        writing_ = present;
        body();
        writing_ = true;
    }

    void Build();

    std::vector<Field> fields_;
};

}  // namespace morvane::testing
