// SPDX-License-Identifier: MIT
// budget_probe DEFINITIONS DATAFILE: reads the data file as the wizard does
// when leaving step 3 (start line 1) and prints one line:
//   outcome=read|message|error records=N error=NUMBER text=WHAT
// NUMBER is the error a workbook reading raised (0 for none); WHAT the error
// reported or the message shown, if any.
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "OpenWorkbook.h"
#include "RecordingReporter.h"
#include "errors/ErrorReporter.h"
#include "errors/VbError.h"
#include "reading/Dialogs.h"
#include "reading/ReadingDriver.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"

namespace {

class NoteDialogs : public quarv::Dialogs {
public:
    quarv::MsgAnswer messageBox(std::string_view text, quarv::MsgButtons, quarv::MsgIcon, std::string_view) override {
        shown = std::string(text);
        return quarv::MsgAnswer::Ok;
    }
    std::string inputBox(std::string_view, std::string_view) override { return {}; }
    std::string shown;
};

// Passes the reading on to the real workbook reader, noting the number of the error it raises.
class NotingReader : public quarv::FormatReader {
public:
    void read(quarv::ReadingContext& ctx) const override {
        try {
            real_->read(ctx);
        } catch (const quarv::VbError& e) {
            number = e.number();
            throw;
        } catch (const std::bad_alloc&) {
            number = quarv::vberr::OutOfMemory;
            throw;
        }
    }
    mutable std::int32_t number = 0;

private:
    std::shared_ptr<const quarv::FormatReader> real_ = quarv::workbookReader();
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: budget_probe DEFINITIONS DATAFILE\n", stderr);
        return 2;
    }
    auto reports = std::make_shared<std::vector<quarv::ReportedCall>>();
    const auto noting = std::make_shared<NotingReader>();
    NoteDialogs dialogs;
    const quarv::ReadingServices services{
        .dialogs = dialogs,
        .progress = {},
        .reporters = [reports] { return std::make_unique<quarv::RecordingErrorReporter>(reports); },
        .formats = quarv::FormatTable().setReader(quarv::format::Excel, noting)};
    quarv::ReadingState state;
    quarv::ReviewList list;
    std::shared_ptr<quarv::RecordSet> rs;
    const std::string definitions = argv[1];
    const quarv::ListaOutcome outcome =
        quarv::Run_Lista(state, definitions, "probe.inf", argv[2], "1", services, rs, list);

    std::string text = dialogs.shown;
    for (const quarv::ReportedCall& call : *reports) text += call.message;
    const char* name = outcome == quarv::ListaOutcome::Read      ? "read"
                       : outcome == quarv::ListaOutcome::Message ? "message"
                                                                 : "error";
    std::printf("outcome=%s records=%zu error=%d text=%s\n", name, rs ? rs->RecordCount() : 0, noting->number,
                text.substr(0, 300).c_str());
    return 0;
}
