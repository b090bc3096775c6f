// SPDX-License-Identifier: MIT
// The definitions reader on any bytes: the step-2 presets and the definitions phase.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "definitions/DefinitionsReader.h"
#include "errors/VbError.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarv;
    const DecodedText text = fuzz::decodeChecked(std::string_view(reinterpret_cast<const char*>(data), size));
    StepPresets presets;
    try {
        readStepPresetsFromText(text.view(), presets);
    } catch (const VbError&) {
    }
    auto rs = std::make_shared<RecordSet>();
    ReviewList list;
    list.bind(rs);
    ReadingState state;
    fuzz::SilentDialogs dialogs;
    try {
        runDefinitionsPhaseOnText(text.view(), state, *rs, list, dialogs);
    } catch (const VbError&) {
    }
    fuzz::check(list.columnCount() == rs->FieldCount());
    fuzz::check(state.FieldCount >= 0 && static_cast<std::size_t>(state.FieldCount) >= rs->FieldCount());
    return 0;
}
