// SPDX-License-Identifier: MIT
#include "reading/ReadingDriver.h"

namespace quarv {

ListaOutcome Run_Lista(ReadingState&, const std::string&, std::string_view, const std::string&, std::string_view,
                       const ReadingServices&, std::shared_ptr<RecordSet>&, ReviewList&) noexcept {
    return ListaOutcome::Error;
}

}  // namespace quarv
