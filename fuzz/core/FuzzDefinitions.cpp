// SPDX-License-Identifier: MIT
// The definitions reader on any bytes: the step-2 presets and the definitions phase.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "definitions/DefinitionsReader.h"
#include "errors/VbError.h"
#include "reading/ReadingDriver.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarv;
    const DecodedText text = fuzz::decodeChecked(std::string_view(reinterpret_cast<const char*>(data), size));
    StepPresets presets;
    try {
        readStepPresetsFromText(text.view(), presets);
    } catch (const VbError&) {}
    auto rs = std::make_shared<RecordSet>();
    ReviewList list;
    list.bind(rs);
    fuzz::SilentDialogs dialogs;
    const Definitions defs = readDefinitionsText(text.view(), ReadingState{});
    try {
        declareFields(defs, defs.fields, *rs, list, dialogs);
    } catch (const VbError&) {}
    fuzz::check(list.columnCount() == rs->FieldCount());
    // The definitions never list a repeated name, so every field is declared.
    fuzz::check(defs.fields.size() == rs->FieldCount());
    for (const DefinitionsNotice& n : defs.notices)
        fuzz::check(n.afterField >= 1 && n.afterField <= defs.fields.size());
    return 0;
}
