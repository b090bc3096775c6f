// SPDX-License-Identifier: MIT
#include "text/VbNumber.h"

#include "errors/VbError.h"

namespace quarv {

bool IsNumeric(std::string_view) { throw VbError(vberr::InternalError, "IsNumeric: not built yet"); }
std::int32_t CLng(std::string_view) { throw VbError(vberr::InternalError, "CLng: not built yet"); }

}  // namespace quarv
