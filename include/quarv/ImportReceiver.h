// SPDX-License-Identifier: MIT
/// @file
/// @brief The callback interface a host implements to receive the imported records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <quarv/Export.h>
#include <quarv/RecordSet.h>

namespace quarv {

/// The host's side of an import: what the wizard calls when the user accepts
/// the records ("&Continuar") or cancels.
///
/// Accept: `rs` holds the ticked records, open and positioned on the first;
/// `flags` is the value the host gave to General::Build; `definitionsPath` the
/// full path of the definitions file used. Cancel: a new empty record set that
/// was never opened (its cursor methods raise an error; a range-for over it
/// visits nothing), 0 and the empty text.
///
/// The host may keep `rs`, read it, or put another record set in its place; the
/// wizard takes back whatever `rs` holds when the call returns. An exception
/// thrown here is reported to the installed ErrorReporter, and the wizard
/// closes all the same. While the call runs, the wizard refuses to close, to
/// step and to hand records over, whatever events the host lets run.
class QUARV_API ImportReceiver {
public:
    virtual ~ImportReceiver() = default;
    /// Receives the records (or the cancel call); see the class description.
    virtual void MakeImport(std::shared_ptr<RecordSet>& rs, std::int32_t& flags,
                            const std::string& definitionsPath) = 0;
};

}  // namespace quarv
