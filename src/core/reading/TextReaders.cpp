// SPDX-License-Identifier: MIT
#include "reading/TextReaders.h"

#include "errors/VbError.h"

namespace quarv {

void runTextDriver(ReadingContext&, TextLayout) { throw VbError(vberr::InternalError, "not built yet"); }
void readDecodedText(ReadingContext&, TextLayout, std::shared_ptr<const std::string>, std::size_t) {
    throw VbError(vberr::InternalError, "not built yet");
}
void cutFixedLine(ReadingContext&, std::string_view) { throw VbError(vberr::InternalError, "not built yet"); }
void cutDelimitedLine(ReadingContext&, std::string_view, std::string_view, bool) {
    throw VbError(vberr::InternalError, "not built yet");
}
std::string_view ClearText(std::string_view text) noexcept { return text; }
std::string& ClearText(std::string& text) { return text; }

}  // namespace quarv
