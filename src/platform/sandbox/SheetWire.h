// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "reading/Workbook.h"

namespace quarv::sandbox {

// What the sheet reader sends back over its pipe: one frame
//   "QSR1" | kind (1 byte) | payload length (8 bytes) | payload | "QEND"
// with every number little-endian. The payload of a grid is
//   columns (4) | date system (1) | bytes a cell (4) |
//   sizes of the row table, the cells and the texts (8 each) | the three
// i.e. the grid's own storage (SheetGrid::rawParts), which the receiving side
// checks cell by cell. Both sides are the same build on the same machine; a
// cell size that differs is a damaged frame.
inline constexpr std::size_t kFrameHeaderBytes = 4 + 1 + 8;

enum class FrameKind : std::uint8_t {
    Grid = 1,
    Error = 2,    // a VbError of the readers: number (4), description length (4), description,
                  // user text length (4), user text (empty when the user's text derives from the number)
    Failure = 3,  // any other failure of the reader: its text
};

std::string encodeGridFrame(const SheetGrid& grid);
std::string encodeErrorFrame(std::int32_t number, std::string_view description, std::string_view userText = {});
std::string encodeFailureFrame(std::string_view text);

// A VbError as the reader raised it.
struct ReaderError {
    std::int32_t number = 0;
    std::string description;
    std::string userText;
};
// A failure of the reader that was no VbError.
struct ReaderFailure {
    std::string text;
};
// A frame that cannot be taken: cut short, too long, or not a frame at all.
struct DamagedFrame {
    std::string reason;  // English, for logs
};
using Frame = std::variant<std::unique_ptr<SheetGrid>, ReaderError, ReaderFailure, DamagedFrame>;

// Reads one whole frame. A grid must have `columns` columns and stay within
// `limits` (cells and texts); anything else, and any byte too many or too few,
// makes a DamagedFrame.
Frame decodeFrame(std::string_view bytes, std::uint32_t columns, const WorkbookLimits& limits);

// The whole size a frame says it has, once its header is there (so
// that a receiver can make room at once); nullopt before, or when they are no
// frame header.
std::optional<std::uint64_t> declaredFrameBytes(std::string_view head);

// The most bytes a frame for a grid within `limits` can take, so that a
// caller never keeps more than a sound reader could send.
std::uint64_t maxFrameBytes(const WorkbookLimits& limits);

}  // namespace quarv::sandbox
