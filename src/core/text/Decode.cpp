// SPDX-License-Identifier: MIT
#include "text/Decode.h"

#include "errors/VbError.h"

namespace quarv {

std::string readFileBytes(const std::string&) { throw VbError(vberr::InternalError, "not built yet"); }
DecodedText decodeText(std::string) { throw VbError(vberr::InternalError, "not built yet"); }
DecodedText readTextFile(const std::string&) { throw VbError(vberr::InternalError, "not built yet"); }
bool isValidUtf8(std::string_view) noexcept { return false; }
std::size_t utf8Length(std::string_view) noexcept { return 0; }
std::size_t utf8Advance(std::string_view, std::size_t) noexcept { return 0; }

}  // namespace quarv
