// A unique temporary folder per test, removed with everything in it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/Encoding.h"

namespace morvane {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }
    // A path inside, as the program's UTF-16 form.
    std::u16string U(const std::string& name = "") const {
        return Utf8ToStr(name.empty() ? path_.string() : (path_ / name).string());
    }
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& p);

}  // namespace morvane
