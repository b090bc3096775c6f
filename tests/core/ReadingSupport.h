// SPDX-License-Identifier: MIT
#pragma once

#include "TestSupport.h"
#include "errors/ErrorReporter.h"
#include "reading/ReadingContext.h"
#include "reading/ReadingDriver.h"
#include "RecordingReporter.h"

namespace quarv::test {

// Everything one Run_Lista left behind.
struct Reading {
    // Starts as Read and is always overwritten by the value Run_Lista returns.
    ListaOutcome outcome = ListaOutcome::Read;
    std::vector<std::string> rows;    // record set rows (rowText)
    std::vector<std::string> items;   // review list items (itemText)
    std::vector<bool> checked;
    std::vector<Shown> shown;         // message boxes
    std::vector<std::string> reports; // "procedure: message" of each report
    std::vector<std::string> progress;
    std::shared_ptr<RecordSet> rs;
};

// Writes definitions to defs.inf and data to data.txt in a fresh temporary folder and passes text2
// through unchanged. With a caller's state the run reads and updates it, so several calls can
// share one state; otherwise a local default state is used and discarded. Progress goes to the
// recording factory unless the caller gives one, in which case progress stays empty.
inline Reading runLista(const std::string& definitions, const std::string& data, const std::string& text2,
                        ReadingState* state = nullptr, WorkbookReader workbook = {},
                        ProgressFactory progress = {}) {
    TempFolder dir;
    ScopedRecordingReporter reporter;
    RecordingDialogs dialogs;
    auto log = std::make_shared<std::vector<std::string>>();
    const ReadingServices services{dialogs, progress ? progress : RecordingProgress::factory(log), std::move(workbook)};
    ReadingState local;
    ReviewList list;
    Reading r;
    r.outcome = Run_Lista(state ? *state : local, dir.write("defs.inf", definitions), "defs.inf",
                          dir.write("data.txt", data), text2, services, r.rs, list);
    // Rows come from the record set Run_Lista left in r.rs, in record order.
    for (std::size_t i = 0; i < r.rs->RecordCount(); ++i) r.rows.push_back(rowText(*r.rs, i));
    for (std::size_t i = 0; i < list.itemCount(); ++i) {
        r.items.push_back(itemText(list, i));
        r.checked.push_back(list.isChecked(i));
    }
    r.shown = dialogs.shown;
    // Each report becomes one "procedure: message" string, in the order the reporter recorded
    // them.
    for (const auto& c : reporter.calls()) r.reports.push_back(c.procedure + ": " + c.message);
    r.progress = *log;
    return r;
}

// The items a list would show for these rows: a missing value as the empty text.
inline std::vector<std::string> itemsOf(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    // Each row is taken by value, so erasing markers never alters the caller's rows.
    for (std::string row : rows) {
        // Erases every "<null>" marker, six characters each, until none is left. For example
        // "7|<null>|x" becomes "7||x".
        for (std::size_t p; (p = row.find("<null>")) != std::string::npos;) row.erase(p, 6);
        out.push_back(row);
    }
    return out;
}

}  // namespace quarv::test
