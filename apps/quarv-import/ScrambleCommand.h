// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>

namespace quarv {

// quarv-import --scramble: reads one line (UTF-8, at most 4096 bytes, the line
// end dropped) from `in` and writes it scrambled with this machine's key, as a
// host hands passwords to SQLConnect, followed by a line feed. Returns 0, or 1
// when the text cannot be scrambled (the reason goes to `err`, never the text).
int runScrambleCommand(std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace quarv
