/*
 * Creates a fresh folder per test under the system temp directory, named from suite, test and
 * process id, and removes it with its contents on destruction. Whole files are written and read as
 * raw bytes.
 */
#include "tests/TempFolder.h"

#include <iterator>

namespace morvane {

TempFolder::TempFolder() {
    // Outside a running test current_test_info is null, and "t" and "x" take the place of the
    // names.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("morvane_") + (info ? info->test_suite_name() : "t") + "_" +
                       (info ? info->name() : "x") + "_" + std::to_string(::getpid());
    for (char& c : name)
        if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code form keeps a failing removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempFolder::Write(const std::string& name, const std::string& bytes) const {
    auto p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace morvane
