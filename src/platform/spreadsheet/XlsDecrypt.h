// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quarv::sheet {

// A BIFF8 workbook stream whose globals hold a FILEPASS record: the
// spreadsheet program opens it without asking when it was encrypted with
// the built-in default password ("VelvetSweatshop", what Excel uses for
// workbooks protected only against changes). Decrypts the records after
// FILEPASS in place for RC4 (MD5 keys) and RC4 CryptoAPI (SHA-1 keys) and
// returns true; false when the stream is not encrypted. Raises VbError 321
// for any other password or method.
bool decryptWithDefaultPassword(std::string& stream);

}  // namespace quarv::sheet
