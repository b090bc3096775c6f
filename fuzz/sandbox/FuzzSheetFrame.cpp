// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes, and frames built around them, to the decoder of the
// sheet reader's answer. Any outcome is fine except a crash, a leak or
// undefined behaviour; a grid that comes out must encode to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "SheetWire.h"

namespace {

// The fuzzer's bytes as the payload of a grid frame of `columns` columns, so
// that most inputs get past the frame's own checks.
std::string asGridFrame(std::string_view payload, std::uint32_t columns) {
    std::string frame = "QSR1";
    frame.push_back(1);
    std::uint64_t length = payload.size() + 4;
    for (int i = 0; i < 8; ++i) frame.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>((columns >> (8 * i)) & 0xFF));
    frame.append(payload);
    frame.append("QEND");
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    quarv::WorkbookLimits limits;
    limits.maxCells = 1u << 16;
    limits.maxTextBytes = 1u << 16;
    const std::uint32_t columns = size > 0 ? 1 + static_cast<std::uint8_t>(bytes[0]) % 4 : 1;
    for (const std::string& frame : {std::string(bytes), asGridFrame(bytes.substr(size > 0 ? 1 : 0), columns)}) {
        quarv::sandbox::Frame decoded = quarv::sandbox::decodeFrame(frame, columns, limits);
        if (auto* grid = std::get_if<std::unique_ptr<quarv::SheetGrid>>(&decoded)) {
            // What was taken reads back the same when sent again.
            const std::string again = quarv::sandbox::encodeGridFrame(**grid);
            quarv::sandbox::Frame twice = quarv::sandbox::decodeFrame(again, columns, limits);
            if (!std::holds_alternative<std::unique_ptr<quarv::SheetGrid>>(twice)) std::abort();
            if (quarv::sandbox::encodeGridFrame(*std::get<std::unique_ptr<quarv::SheetGrid>>(twice)) != again)
                std::abort();
        }
    }
    return 0;
}
