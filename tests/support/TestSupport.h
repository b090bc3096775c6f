// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "reading/Dialogs.h"
#include "reading/Progress.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"

namespace quarv::test {

// One message box the code under test asked for.
struct Shown {
    std::string text;
    MsgButtons buttons;
    MsgIcon icon;
    std::string title;
};

class RecordingDialogs : public Dialogs {
public:
    MsgAnswer messageBox(std::string_view text, MsgButtons buttons, MsgIcon icon, std::string_view title) override {
        shown.push_back({std::string(text), buttons, icon, std::string(title)});
        return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
    }
    std::string inputBox(std::string_view, std::string_view) override { return {}; }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& s : shown) out.push_back(s.text);
        return out;
    }
    std::vector<Shown> shown;
};

// Writes every progress call into a shared log: "Iniciar 10", "setvalor*3", "terminar".
// Runs of setvalor(1) are folded into one entry with a count.
class RecordingProgress : public Progress {
public:
    explicit RecordingProgress(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
    void Iniciar(std::int64_t maximum, std::string_view message, std::string_view title) override {
        log_->push_back("Iniciar " + std::to_string(maximum) + " " + std::string(message) + " | " + std::string(title));
    }
    void setvalor(std::int64_t value) override {
        const std::string prefix = "setvalor(" + std::to_string(value) + ")*";
        if (!log_->empty() && log_->back().rfind(prefix, 0) == 0) {
            log_->back() = prefix + std::to_string(std::stoll(log_->back().substr(prefix.size())) + 1);
        } else {
            log_->push_back(prefix + "1");
        }
    }
    void terminar() override { log_->push_back("terminar"); }

    static ProgressFactory factory(std::shared_ptr<std::vector<std::string>> log) {
        return [log] { return std::make_unique<RecordingProgress>(log); };
    }

private:
    std::shared_ptr<std::vector<std::string>> log_;
};

// Row `row` of a record set as one string: values joined by '|', a missing
// value written as <null>.
inline std::string rowText(const RecordSet& rs, std::size_t row) {
    std::string out;
    for (std::size_t k = 0; k < rs.FieldCount(); ++k) {
        if (k) out += '|';
        const auto v = rs.ValueAt(row, k);
        out += v ? std::string(*v) : "<null>";
    }
    return out;
}

inline std::vector<std::string> allRows(const RecordSet& rs) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < rs.RecordCount(); ++r) out.push_back(rowText(rs, r));
    return out;
}

// Item `item` of a review list as one string: its column texts joined by '|'.
inline std::string itemText(const ReviewList& list, std::size_t item) {
    std::string out;
    for (std::size_t k = 0; k < list.columnCount(); ++k) {
        if (k) out += '|';
        out += list.text(item, k);
    }
    return out;
}

}  // namespace quarv::test
