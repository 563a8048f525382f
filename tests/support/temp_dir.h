#pragma once
// A fresh folder of a test's own under the system's temporary folder, removed with everything in
// it when the test ends, passed or failed: the one temporary folder of every test program (the
// renderer's tests, which link nothing else of tests/support, too).

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qm::test {

struct TempDir {
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path path;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

}  // namespace qm::test
