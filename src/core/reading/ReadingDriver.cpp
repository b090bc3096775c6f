// SPDX-License-Identifier: MIT
#include "reading/ReadingDriver.h"

#include <optional>

#include "definitions/DefinitionsReader.h"
#include "errors/Trap.h"
#include "errors/VbError.h"
#include "reading/Dialogs.h"
#include "reading/ReadingContext.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"
#include "reading/TextReaders.h"
#include "text/Spaces.h"

namespace quarv {

namespace {

void stopMessage(const ReadingServices& services, std::string_view text) {
    services.dialogs.messageBox(text, MsgButtons::Ok, MsgIcon::Stop, {});
}

// The reading phase: the format dispatch. Returns false when a message ended it.
bool readData(ReadingContext& ctx, const ReadingServices& services) {
    const ReadingState& state = ctx.state();
    const std::string& fmt = state.DataFormat;
    const bool known = fmt == format::Excel || fmt == format::Texto || fmt == format::Dcsv || fmt == format::SpecialChar;
    if (!known) {
        stopMessage(services, msg::NoValidFormat);
        return false;
    }
    if (fmt == format::SpecialChar && IsBlankOfSpaces(state.Delimiter)) {
        stopMessage(services, msg::NoDelimiter);
        return false;
    }
    if (state.FieldCount < 1) {
        stopMessage(services, msg::NoFields);
        return false;
    }
    if (fmt == format::Excel) {
        if (!services.readWorkbook) throw VbError(vberr::CannotCreateObject, std::string(kNoWorkbookReader), "Este programa não lê folhas de cálculo");
        services.readWorkbook(ctx);
    } else if (fmt == format::Texto) {
        runTextDriver(ctx, TextLayout::Fixed);
    } else if (fmt == format::Dcsv) {
        runTextDriver(ctx, TextLayout::Semicolon);
    } else {
        runTextDriver(ctx, TextLayout::SpecialChar);
    }
    return true;
}

}  // namespace

ListaOutcome Run_Lista(ReadingState& state, const std::string& definitionsPath, std::string_view definitionsFile,
                       const std::string& dataPath, std::string_view text2, const ReadingServices& services,
                       std::shared_ptr<RecordSet>& rsTemp, ReviewList& list) noexcept {
    std::optional<ReadingContext> ctx;
    std::int32_t number = 0;
    std::string description;
    std::string userText;
    try {
        rsTemp = std::make_shared<RecordSet>();
        list.bind(rsTemp);
        runDefinitionsPhase(definitionsPath, state, *rsTemp, list, services.dialogs);
        ctx.emplace(state, *rsTemp, list, services.progress, dataPath, std::string(text2));
        return readData(*ctx, services) ? ListaOutcome::Read : ListaOutcome::Message;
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
    if (number == vberr::FieldExists) {
        try {
            services.dialogs.messageBox(duplicateFieldsMessage(definitionsFile), MsgButtons::Ok, MsgIcon::Information,
                                        {});
        } catch (...) {
        }
        return ListaOutcome::Message;
    }
    reportTrapped(wizardSite("Run_Lista"), number, description, userText);
    return ListaOutcome::Error;
}

}  // namespace quarv
