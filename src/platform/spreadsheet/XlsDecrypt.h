// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarv::sheet {

// A BIFF8 workbook stream whose globals hold a FILEPASS record: the
// spreadsheet program opens it without asking when it was encrypted with
// the built-in default password ("VelvetSweatshop", what Excel uses for
// workbooks protected only against changes). Decrypts the records after
// FILEPASS in place for XOR obfuscation (BIFF5 and BIFF8), RC4 (MD5 keys) and
// RC4 CryptoAPI (SHA-1 keys) and returns true; false when the stream is not
// encrypted. Raises VbError 321 for any other password or method.
bool decryptWithDefaultPassword(std::string& stream);

// XOR obfuscation of a password of 1 to 15 single-byte characters: the
// password verifier and the key FILEPASS holds, and the 16 bytes the data is
// XORed with. A data byte at stream offset p, in a record of n bytes, is
// taken with index p + n.
std::uint16_t xorObfuscationVerifier(std::string_view password) noexcept;
std::uint16_t xorObfuscationKey(std::string_view password) noexcept;
std::array<unsigned char, 16> xorObfuscationArray(std::string_view password) noexcept;
unsigned char xorDeobfuscate(unsigned char b, const std::array<unsigned char, 16>& array, std::size_t index) noexcept;

}  // namespace quarv::sheet
