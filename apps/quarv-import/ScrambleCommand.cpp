// SPDX-License-Identifier: MIT
#include "ScrambleCommand.h"

#include <string>

#include "MachineIdKeySource.h"
#include "modEncriptSerial/modEncriptSerial.h"

namespace quarv {

namespace {
// Lines longer than this are refused rather than truncated.
constexpr std::size_t kMaxLine = 4096;
}

int runScrambleCommand(std::FILE* in, std::FILE* out, std::FILE* err) {
    std::string line;
    int c = 0;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        // The check runs before the push, so a line of exactly 4096 bytes is accepted and the
        // 4097th byte fails.
        if (line.size() == kMaxLine) {
            std::fputs("quarv-import: the line to scramble is too long\n", err);
            return 1;
        }
        line.push_back(static_cast<char>(c));
    }
    // Drops the CR of a CRLF line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();

    installMachineKeySource();
    std::string scrambled = EncriptSerial(line);
    // Zeroes the plain text once it has been scrambled; size() is unchanged, so the check below
    // still works.
    std::fill(line.begin(), line.end(), '\0');
    // An empty result from non-empty input counts as failure; an empty line may scramble to empty.
    if (scrambled.empty() && !line.empty()) {
        std::fputs("quarv-import: the text cannot be scrambled with this machine's key\n", err);
        return 1;
    }
    std::fputs(scrambled.c_str(), out);
    std::fputc('\n', out);
    return std::fflush(out) == 0 ? 0 : 1;
}

}  // namespace quarv
