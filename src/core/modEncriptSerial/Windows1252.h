// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarv {

// Windows-1252, the single-byte code page whose codes the scrambling works on.
// The five codes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// map to the C1 control characters of the same value, as Windows does, so
// every code 0 to 255 has exactly one character and back.

// Codes of a UTF-8 text. Throws VbError 5 when the text is not valid UTF-8 or
// holds a character the code page cannot write: such a character would
// otherwise turn silently into another one.
std::vector<std::uint8_t> toWindows1252(std::string_view utf8);

// The UTF-8 text of a sequence of codes.
std::string fromWindows1252(const std::vector<std::uint8_t>& codes);

}  // namespace quarv
