// SPDX-License-Identifier: MIT
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "wizard/ImportReceiver.h"

namespace quarv::bench {

inline constexpr int kRows = 1'000'000;
inline constexpr int kColumns = 8;

// A folder with a definitions file of 8 fields and a data file of a million
// lines of 8 values each, made once per program run.
struct BenchData {
    std::string folder;
    std::string definitions = "bench.inf";
    std::string dataPath;

    BenchData() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quarv-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        folder = pattern;
        std::ofstream inf(folder + "/" + definitions, std::ios::binary);
        inf << "Formato=SpecialCharSeparatedValue\nSpecialCharSeparatedValue=|\nLineStart=1\nPreview=1\n";
        for (int c = 0; c < kColumns; ++c) inf << "nome_campo=Campo" << c + 1 << "\n";
        dataPath = folder + "/bench.txt";
        std::ofstream data(dataPath, std::ios::binary);
        std::string line;
        for (int r = 0; r < kRows; ++r) {
            line.clear();
            for (int c = 0; c < kColumns; ++c) {
                if (c) line += '|';
                line += c == 1 ? "Nome Cliente " : "v";
                line += std::to_string(r * 7 + c);
            }
            line += "\r\n";
            data << line;
        }
    }
    ~BenchData() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static const BenchData& get() {
        static BenchData data;
        return data;
    }
};

// A host that only counts the records it receives.
class CountingReceiver : public ImportReceiver {
public:
    void MakeImport(std::shared_ptr<RecordSet>& rs, std::int32_t&, const std::string&) override {
        received = rs->RecordCount();
    }
    std::size_t received = 0;
};

}  // namespace quarv::bench
