// SPDX-License-Identifier: MIT
#pragma once
// The public routines are in <quarv/EncriptSerial.h>; these are the
// component's own around them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <quarv/EncriptSerial.h>

namespace quarv {

// The key text of this machine (the signed decimal of the volume serial);
// caches it for this thread. "" after an error.
std::string GetSerialNumber();

// Rewrites `Drive` to the root form of the drive it names (its first non-blank
// character followed by ":/") and returns that volume's serial number as the
// decimal text of a signed 32-bit number. "" on error.
std::string ObterInfoDrive(std::string& Drive);

// The shifts themselves with an explicit key text; throw VbError 9 for an
// empty key (when there is a character to shift) or a key longer than 30
// characters, VbError 5 for a code outside 0 to 255 or a character
// Windows-1252 cannot write.
std::string ScrambleWithKey(std::string_view text, std::string_view key);
std::string UnscrambleWithKey(std::string_view text, std::string_view key);

// This thread's cached key text ("" when not fetched yet or after a failure).
const std::string& cachedSerialNumber();
// Drops this thread's cached key, so the next call asks the key source again.
void forgetSerialNumber();

}  // namespace quarv
