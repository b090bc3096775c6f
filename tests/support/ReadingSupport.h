// SPDX-License-Identifier: MIT
#pragma once

#include "RecordingReporter.h"
#include "TestSupport.h"
#include "errors/ErrorReporter.h"
#include "reading/ReadingContext.h"
#include "reading/ReadingDriver.h"

#include <functional>

namespace quarv::test {

// Everything one Run_Lista left behind.
struct Reading {
    ListaOutcome outcome = ListaOutcome::Read;
    std::vector<std::string> rows;   // record set rows (rowText)
    std::vector<std::string> items;  // review list items (itemText)
    std::vector<bool> checked;
    std::vector<Shown> shown;          // message boxes
    std::vector<std::string> reports;  // "procedure: message" of each report
    std::vector<std::string> progress;
    std::shared_ptr<RecordSet> rs;
};

// The factory of reporters that keep their reports in `sink`.
inline ErrorReporterFactory recordingReporters(std::shared_ptr<std::vector<ReportedCall>> sink) {
    return [sink] { return std::make_unique<RecordingErrorReporter>(sink); };
}

// A format reader that runs a function.
class FunctionReader : public FormatReader {
public:
    explicit FunctionReader(std::function<void(ReadingContext&)> read) : read_(std::move(read)) {}
    void read(ReadingContext& ctx) const override { read_(ctx); }

private:
    std::function<void(ReadingContext&)> read_;
};

inline Reading runLista(const std::string& definitions, const std::string& data, const std::string& startLine,
                        ReadingState* state = nullptr, std::function<void(ReadingContext&)> workbook = {},
                        ProgressFactory progress = {}) {
    TempFolder dir;
    ScopedRecordingReporter global;
    auto reports = std::make_shared<std::vector<ReportedCall>>();
    RecordingDialogs dialogs;
    auto log = std::make_shared<std::vector<std::string>>();
    FormatTable formats;
    if (workbook) formats.setReader(format::Excel, std::make_shared<FunctionReader>(std::move(workbook)));
    const ReadingServices services{.dialogs = dialogs,
                                   .progress = progress ? progress : RecordingProgress::factory(log),
                                   .reporters = recordingReporters(reports),
                                   .formats = formats};
    ReadingState local;
    ReviewList list;
    Reading r;
    r.outcome = Run_Lista(state ? *state : local, dir.write("defs.inf", definitions), "defs.inf",
                          dir.write("data.txt", data), startLine, services, r.rs, list);
    // Errors go to the reporter the reading was given, never to the process-wide one.
    EXPECT_TRUE(global.calls().empty());
    for (std::size_t i = 0; i < r.rs->RecordCount(); ++i) r.rows.push_back(rowText(*r.rs, i));
    for (std::size_t i = 0; i < list.itemCount(); ++i) {
        r.items.push_back(itemText(list, i));
        r.checked.push_back(list.isChecked(i));
    }
    r.shown = dialogs.shown;
    for (const auto& c : *reports) r.reports.push_back(c.procedure + ": " + c.message);
    r.progress = *log;
    return r;
}

// The items a list would show for these rows: a missing value as the empty text.
inline std::vector<std::string> itemsOf(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (std::string row : rows) {
        for (std::size_t p; (p = row.find("<null>")) != std::string::npos;) row.erase(p, 6);
        out.push_back(row);
    }
    return out;
}

}  // namespace quarv::test
