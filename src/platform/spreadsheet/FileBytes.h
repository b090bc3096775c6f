// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace quarv::sheet {

// The whole content of a regular file, read with read() (a file shrinking
// under us gives a short read, never a crash). Raises VbError 53 / 75 / 70,
// or 321 when the file is larger than `maxBytes`.
std::string readWholeFile(const std::string& path, std::uint64_t maxBytes);

}  // namespace quarv::sheet
