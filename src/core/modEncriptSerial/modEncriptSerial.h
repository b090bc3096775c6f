// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quarv {

// Where the machine key comes from: the serial number of a volume of this
// machine. The platform layer installs the real source (src/platform/machine);
// tests install fixed serials.
class MachineKeySource {
public:
    virtual ~MachineKeySource() = default;
    // The serial number of the volume whose root is `rootPath`. A source that
    // cannot read it returns 0; it throws VbError only when the query itself
    // fails as a call.
    virtual std::uint32_t VolumeSerial(const std::string& rootPath) = 0;
};

// Installs the key source for every thread (process-wide). Until one is
// installed, asking for the key is an error, so no text is ever scrambled with
// a key other than the machine's.
void setMachineKeySource(std::shared_ptr<MachineKeySource> source);
std::shared_ptr<MachineKeySource> currentMachineKeySource();

// Installs `source` for the life of the object, restoring the previous source
// afterwards; forgets this thread's cached key on entry and on exit.
class ScopedMachineKeySource {
public:
    explicit ScopedMachineKeySource(std::shared_ptr<MachineKeySource> source);
    ~ScopedMachineKeySource();
    ScopedMachineKeySource(const ScopedMachineKeySource&) = delete;
    ScopedMachineKeySource& operator=(const ScopedMachineKeySource&) = delete;

private:
    std::shared_ptr<MachineKeySource> previous_;
};

// Scrambles a UTF-8 text with this machine's key: every character is shifted
// by the code of the key character at its position (the key repeats), in
// Windows-1252 codes, with a small substitution table for the sums that would
// give awkward characters. The result has as many characters as `Text`.
// Returns "" on any error (reported under "modEncriptSerial").
// This is the routine a host uses to scramble the passwords it hands to SQLConnect.
std::string EncriptSerial(std::string Text);

// The inverse of EncriptSerial on the same machine. Returns "" on any error.
std::string DencriptSerial(std::string Text);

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
