// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quarv::test {

// A folder of its own for one test, removed afterwards.
class TempFolder {
public:
    // mkdtemp rewrites the trailing XXXXXX in place, so the string's buffer must be writable. A
    // failure throws, so a TempFolder never exists without its folder.
    TempFolder() {
        std::string pattern = testing::TempDir() + "quarv-wizard-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Parent folders are created, so `name` may contain subfolders such as "a/b.txt". Binary mode
    // writes the bytes unchanged, and the full path is returned.
    std::string write(const std::string& name, const std::string& content) const {
        const std::string p = file(name);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    // A file that cannot be opened reads as an empty string.
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string path_;
};

}  // namespace quarv::test
