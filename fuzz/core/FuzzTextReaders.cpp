// SPDX-License-Identifier: MIT
// The text readers on any data. The first line of the input sets the layout:
//   fixed:  "F" then pairs of bytes, each pair one field's first and last
//           position (signed, so positions below 1 and negative widths occur);
//   delimited: "D" for ";" or "S" followed by the delimiter (the rest of the line).
// Then the start line byte, then the data bytes. Checked: rows and items stay
// paired, whatever error ends the reading.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "definitions/ReadingState.h"
#include "errors/VbError.h"
#include "reading/ReadingContext.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"
#include "reading/TextReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarv;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t eol = input.find('\n');
    if (input.size() < 2 || eol == std::string_view::npos) return 0;
    const std::string_view config = input.substr(0, eol);
    input.remove_prefix(eol + 1);
    if (input.empty()) return 0;
    const auto start = static_cast<std::int8_t>(input.front());
    input.remove_prefix(1);

    ReadingState state;
    std::shared_ptr<const TextReader> reader;
    std::int32_t fieldCount = 0;
    if (config[0] == 'F') {
        reader = fixedPositionReader();
        const std::string_view pairs = config.substr(1);
        fieldCount = static_cast<std::int32_t>(std::min<std::size_t>(pairs.size() / 2, 300));
        for (std::int32_t k = 1; k <= fieldCount && k <= ReadingState::kMaxPositions; ++k) {
            state.FieldPositions[static_cast<std::size_t>(k)] = {
                static_cast<std::int8_t>(pairs[2 * static_cast<std::size_t>(k) - 2]),
                static_cast<std::int8_t>(pairs[2 * static_cast<std::size_t>(k) - 1])};
        }
    } else if (config[0] == 'D' || config[0] == 'S') {
        reader = config[0] == 'D' ? semicolonReader() : specialCharReader();
        // The delimiter comes from a definitions file, decoded like the data.
        state.Delimiter = std::string(decodeText(std::string(config.substr(1))).view());
        if (config[0] == 'S' && state.Delimiter.empty()) return 0;
        fieldCount = 5;
    } else {
        return 0;
    }

    DecodedText text = fuzz::decodeChecked(input);
    const std::size_t begin = text.begin;
    auto shared = std::make_shared<const std::string>(std::move(text.text));
    RecordSet rs;
    for (std::int32_t k = 1; k <= fieldCount; ++k) rs.AppendField("F" + std::to_string(k));
    ReviewList list;
    {
        ReadingContext ctx(state, rs, list, {}, "", std::to_string(start));
        try {
            reader->readDecoded(ctx, shared, begin);
        } catch (const VbError&) {
            ctx.abandon();
        }
    }
    fuzz::check(rs.RecordCount() == list.itemCount());
    for (std::size_t r = 0; r < rs.RecordCount(); ++r)
        for (std::size_t k = 0; k < rs.FieldCount(); ++k)
            if (const auto v = rs.ValueAt(r, k)) fuzz::check(isValidUtf8(*v));
    return 0;
}
