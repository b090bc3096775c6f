// SPDX-License-Identifier: MIT
#include "modEncriptSerial/modEncriptSerial.h"

#include <array>
#include <utility>
#include <vector>

#include "errors/Trap.h"
#include "errors/VbError.h"
#include "hooks/ProcessHook.h"
#include "modEncriptSerial/Windows1252.h"

namespace quarv {

namespace {

// The key text, one copy per thread; filled once and then reused.
thread_local std::string strSerialNumber;

ProcessHook<std::shared_ptr<MachineKeySource>>& keySource() {
    // A function-local static, so the hook exists before any other unit's static initialisation
    // can use it.
    static ProcessHook<std::shared_ptr<MachineKeySource>> hook;
    return hook;
}

// The key has room for this many positions.
constexpr std::size_t kMaxKeyLength = 30;

// One row of the table below: the raw sum of a text code and a key code, and the code written
// instead of it.
struct Substitution {
    int sum;
    std::uint8_t written;
};

// Sums that would give '#', '$', DEL or a code Windows-1252 leaves undefined
// are written with a code from 248 up instead.
constexpr std::array<Substitution, 8> kTable = {{
    {35, 253},
    {36, 249},
    {127, 254},
    {129, 255},
    {141, 252},
    {143, 251},
    {144, 250},
    {157, 248},
}};

// Key codes must fit the 30 positions, otherwise error 9 is raised. A key that is not valid UTF-8,
// or that the code page cannot write, raises error 5 first.
std::vector<std::uint8_t> keyCodes(std::string_view key) {
    std::vector<std::uint8_t> codes = toWindows1252(key);
    if (codes.size() > kMaxKeyLength) throw VbError(vberr::SubscriptOutOfRange);
    return codes;
}

// The key repeats along the text: with a key of 3 codes, position 4 uses index 1. An empty key
// raises error 9.
std::uint8_t keyAt(const std::vector<std::uint8_t>& key, std::size_t position) {
    if (key.empty()) throw VbError(vberr::SubscriptOutOfRange);
    return key[position % key.size()];
}

// A sum above 255, or a difference below 0, has no code, so it raises error 5 instead of wrapping.
std::uint8_t checkedCode(int code) {
    if (code < 0 || code > 255) throw VbError(vberr::InvalidArgument);
    return static_cast<std::uint8_t>(code);
}

// With c = 65 and k = 50, the sum is 115, which is not in the table, so 115 is written. With c =
// 20 and k = 15, the sum is 35, so 253 is written.
std::uint8_t scrambledCode(std::uint8_t c, std::uint8_t k) {
    const int sum = c + k;
    for (const auto& row : kTable) {
        if (row.sum == sum) return row.written;
    }
    return checkedCode(sum);
}

// Reverses scrambledCode. 253 is found in the table, so it yields 35 − 15 = 20; 115 is not, so it
// yields 115 − 50 = 65.
std::uint8_t unscrambledCode(std::uint8_t c, std::uint8_t k) {
    for (const auto& row : kTable) {
        if (row.written == c) return checkedCode(row.sum - k);
    }
    return checkedCode(c - k);
}

template <class Shift>
std::string shiftAll(std::string_view text, std::string_view key, Shift shift) {
    // The key is converted and checked before the text, so a bad key fails even for an empty text.
    const std::vector<std::uint8_t> k = keyCodes(key);
    std::vector<std::uint8_t> codes = toWindows1252(text);
    for (std::size_t j = 0; j < codes.size(); ++j) codes[j] = shift(codes[j], keyAt(k, j));
    return fromWindows1252(codes);
}

// The first non-blank character, whole even when it takes several UTF-8 bytes.
std::string firstCharacter(const std::string& text) {
    // Only leading spaces are skipped. The character then runs through the following UTF-8
    // continuation bytes, so "  Édata" gives "É".
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    std::size_t end = first + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return text.substr(first, end - first);
}

void ensureKey() {
    // GetSerialNumber sets strSerialNumber itself. If it comes back empty, the next call fetches
    // it again, and scrambling with an empty key raises error 9.
    if (strSerialNumber.empty()) strSerialNumber = GetSerialNumber();
}

}  // namespace

void setMachineKeySource(std::shared_ptr<MachineKeySource> source) { (void)keySource().set(std::move(source)); }

std::shared_ptr<MachineKeySource> currentMachineKeySource() { return keySource().get(); }

const std::string& cachedSerialNumber() { return strSerialNumber; }
void forgetSerialNumber() { strSerialNumber.clear(); }

std::string ScrambleWithKey(std::string_view text, std::string_view key) { return shiftAll(text, key, scrambledCode); }

std::string UnscrambleWithKey(std::string_view text, std::string_view key) {
    return shiftAll(text, key, unscrambledCode);
}

std::string EncriptSerial(std::string Text) {
    std::string result;
    // `result` is assigned only after scrambling succeeds, so any trapped error leaves it "".
    runTrapped(encriptSite("EncriptSerial"), [&] {
        ensureKey();
        result = ScrambleWithKey(Text, strSerialNumber);
    });
    return result;
}

std::string DencriptSerial(std::string Text) {
    std::string result;
    runTrapped(encriptSite("DencriptSerial"), [&] {
        ensureKey();
        result = UnscrambleWithKey(Text, strSerialNumber);
    });
    return result;
}

std::string GetSerialNumber() {
    std::string result;
    // The drive is always "C", and ObterInfoDrive rewrites it to "C:/".
    const bool ok = runTrapped(encriptSite("GetSerialNumber"), [&] {
        std::string drive = "C";
        result = ObterInfoDrive(drive);
    });
    // A trapped failure empties the result. Whatever the outcome, the value is stored as this
    // thread's key, so a failure leaves the cache empty.
    if (!ok) result.clear();
    strSerialNumber = result;
    return result;
}

std::string ObterInfoDrive(std::string& Drive) {
    std::string result;
    runTrapped(encriptSite("ObterInfoDrive"), [&] {
        // `Drive` is rewritten in place to its first non-blank character plus ":/". A blank
        // `Drive` becomes ":/".
        Drive = firstCharacter(Drive) + ":/";
        auto source = currentMachineKeySource();
        if (!source) throw VbError(vberr::InternalError, "No machine key source is installed");
        const std::uint32_t serial = source->VolumeSerial(Drive);
        // The serial is shown as a signed 32-bit number, so 4294967295 becomes "-1".
        result = std::to_string(static_cast<std::int32_t>(serial));
    });
    return result;
}

}  // namespace quarv
