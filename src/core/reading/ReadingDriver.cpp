// SPDX-License-Identifier: MIT
#include "reading/ReadingDriver.h"

#include <optional>

#include "errors/Trap.h"
#include "errors/VbError.h"
#include "reading/Dialogs.h"
#include "reading/ReadingContext.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"

namespace quarv {

namespace {

// Every stop box has a single OK button, the stop icon and the platform's default caption.
void stopMessage(const ReadingServices& services, std::string_view text) {
    services.dialogs.messageBox(text, MsgButtons::Ok, MsgIcon::Stop, {});
}

// The reading phase, once the fields are declared. Returns false when a message ended it.
bool readData(ReadingContext& ctx, const Format* format, const Definitions& defs, const ReadingServices& services) {
    // Null means the table has no entry whose name matches the definitions' Formato value exactly.
    if (!format) {
        stopMessage(services, msg::NoValidFormat);
        return false;
    }
    if (const std::string_view stop = format->check(defs); !stop.empty()) {
        stopMessage(services, stop);
        return false;
    }
    // The check has already passed at this point. So definitions without fields show msg::NoFields
    // for a reader-less format rather than this error.
    if (!format->reader)
        throw VbError(vberr::CannotCreateObject, std::string(kNoWorkbookReader),
                      "Este programa não lê folhas de cálculo");
    format->reader->read(ctx);
    return true;
}

}  // namespace

void declareFields(const Definitions& defs, const std::vector<std::string>& names, RecordSet& rs, ReviewList& list,
                   Dialogs& dialogs) {
    list.clearColumns();
    auto notice = defs.notices.begin();
    // notice walks the notices once, front to back. Each call shows every next notice whose
    // afterField is at most the count of declared fields. For example, with afterField 0, 2 and 5
    // and three names: the first shows after field 1, the second after field 2, and the third at
    // the end.
    const auto showUpTo = [&](std::size_t declared) {
        for (; notice != defs.notices.end() && notice->afterField <= declared; ++notice)
            dialogs.messageBox(notice->text, notice->buttons, notice->icon, {});
    };
    for (std::size_t k = 0; k < names.size(); ++k) {
        // A repeated name throws 3367 here, before its column is added. The list's columns then
        // match the fields declared so far.
        rs.AppendField(names[k]);
        list.addColumn(names[k]);
        showUpTo(k + 1);
    }
    // Using the last notice's afterField as the bound lets the walk reach the notices it has not
    // shown yet, including all of them when there are no names.
    showUpTo(defs.notices.empty() ? 0 : defs.notices.back().afterField);
    // This is raised only after every notice has been shown.
    if (defs.stoppedBy) throw *defs.stoppedBy;
}

ListaOutcome Run_Lista(ReadingState& state, const std::string& definitionsPath, std::string_view definitionsFile,
                       const std::string& dataPath, std::string_view startLineText, const ReadingServices& services,
                       std::shared_ptr<RecordSet>& rsTemp, ReviewList& list) noexcept {
    // The context is made only after the fields are declared. An empty optional on the error path
    // means there is no row or display to tidy.
    std::optional<ReadingContext> ctx;
    std::int32_t number = 0;
    std::string description;
    std::string userText;
    try {
        // The caller's record set is replaced even when the reading fails, and the list is bound
        // to it before any field is declared.
        rsTemp = std::make_shared<RecordSet>();
        list.bind(rsTemp);
        const Definitions defs = readDefinitions(definitionsPath, state);
        // The state is updated before the fields and data are read, so it keeps the definitions'
        // values when a later step fails.
        state = defs.state;
        const Format* format = services.formats.find(defs.format());
        // Unknown or reader-less formats declare the definitions' own fields. Their columns and
        // notices appear before the format's stop message.
        declareFields(defs, format && format->reader ? format->reader->declareFields(defs, dataPath) : defs.fields,
                      *rsTemp, list, services.dialogs);
        ctx.emplace(state, *rsTemp, list, services.progress, dataPath, std::string(startLineText), services.stream);
        return readData(*ctx, format, defs, services) ? ListaOutcome::Read : ListaOutcome::Message;
    } catch (const VbError& e) {
        number = e.number();
        description = e.description();
        userText = e.userText();
    } catch (const std::bad_alloc&) {
        number = vberr::OutOfMemory;
        description = standardDescription(vberr::OutOfMemory);
    } catch (const std::exception& e) {
        number = vberr::InternalError;
        description = e.what();
    }

    // The error path: files are closed already (they are read whole and
    // released by the unwinding); the progress display ends; rows and items
    // stored so far stay paired.
    if (ctx) ctx->abandon();
    // A repeated field name ends as a Message outcome instead of being reported. A failing box is
    // swallowed because the function must not throw.
    if (number == vberr::FieldExists) {
        try {
            services.dialogs.messageBox(duplicateFieldsMessage(definitionsFile), MsgButtons::Ok, MsgIcon::Information,
                                        {});
        } catch (...) {}
        return ListaOutcome::Message;
    }
    reportTrapped(services.reporters, wizardSite("Run_Lista"), number, description, userText);
    return ListaOutcome::Error;
}

}  // namespace quarv
