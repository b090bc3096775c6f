// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "reading/RecordSet.h"

namespace quarv {

// The host's side of an import: what the wizard calls when the user accepts
// the records ("&Continuar") or cancels.
//
// Accept: `rs` holds the ticked records, positioned on the first; `flags` is
// the value the host gave to Build; `definitionsPath` the full path of the
// definitions file used. Cancel: a new empty, never-opened record set, 0 and
// the empty text.
//
// The host may keep `rs`, read it, or put another record set in its place; the
// wizard takes back whatever `rs` holds when the call returns. An exception
// thrown here is reported to the installed ErrorReporter, and the wizard
// closes all the same. While the call runs, the wizard refuses to close, to
// step and to hand records over, whatever events the host lets run.
class ImportReceiver {
public:
    virtual ~ImportReceiver() = default;
    virtual void MakeImport(std::shared_ptr<RecordSet>& rs, std::int32_t& flags,
                            const std::string& definitionsPath) = 0;
};

}  // namespace quarv
