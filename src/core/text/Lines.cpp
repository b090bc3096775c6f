// SPDX-License-Identifier: MIT
#include "text/Lines.h"

namespace quarv {

LineReader::LineReader(std::string_view text) noexcept : text_(text) {}
std::string_view LineReader::next() noexcept { return {}; }
bool LineReader::skip() noexcept { return false; }
std::size_t countLines(std::string_view) noexcept { return 0; }

}  // namespace quarv
