// SPDX-License-Identifier: MIT
/// @file
/// @brief The scrambling routines a host uses for the passwords it hands to
/// General::SQLConnect, and the source of their machine key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <quarv/Export.h>

namespace quarv {

/// Where the machine key comes from: the serial number of a volume of this
/// machine. The library installs the real source (the first 8 hex digits of
/// /etc/machine-id) as soon as it is loaded; a host may install another.
class QUARV_API MachineKeySource {
public:
    virtual ~MachineKeySource() = default;
    /// The serial number of the volume whose root is `rootPath`. A source that
    /// cannot read it returns 0; it throws only when the query itself fails.
    virtual std::uint32_t VolumeSerial(const std::string& rootPath) = 0;
};

/// Installs the key source for every thread (process-wide). Without a source,
/// asking for the key is an error, so no text is ever scrambled with a key
/// other than the machine's.
QUARV_API void setMachineKeySource(std::shared_ptr<MachineKeySource> source);
/// The key source installed now (the machine's, unless a host replaced it).
QUARV_API std::shared_ptr<MachineKeySource> currentMachineKeySource();

/// Scrambles a UTF-8 text with this machine's key: every character is shifted
/// by the code of the key character at its position (the key repeats), in
/// Windows-1252 codes, with a small substitution table for the sums that would
/// give awkward characters. The result has as many characters as `Text`.
/// Returns "" on any error (reported under "modEncriptSerial"), among them a
/// character Windows-1252 cannot write or whose shifted code passes 255.
/// Works from the moment the library is loaded; no General is needed.
QUARV_API std::string EncriptSerial(std::string Text);

/// The inverse of EncriptSerial on the same machine. Returns "" on any error.
QUARV_API std::string DencriptSerial(std::string Text);

}  // namespace quarv
