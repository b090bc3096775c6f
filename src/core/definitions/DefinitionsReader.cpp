// SPDX-License-Identifier: MIT
#include "definitions/DefinitionsReader.h"

#include "errors/VbError.h"

namespace quarv {

std::string duplicateFieldsMessage(std::string_view) { throw VbError(vberr::InternalError, "not built yet"); }
std::optional<std::string_view> matchKey(std::string_view, std::string_view) noexcept { return std::nullopt; }
void readStepPresets(const std::string&, StepPresets&) { throw VbError(vberr::InternalError, "not built yet"); }
void runDefinitionsPhase(const std::string&, ReadingState&, RecordSet&, ReviewList&, Dialogs&) {
    throw VbError(vberr::InternalError, "not built yet");
}

}  // namespace quarv
