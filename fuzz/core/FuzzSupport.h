// SPDX-License-Identifier: MIT
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "reading/Dialogs.h"
#include "text/Decode.h"
#include "text/Lines.h"

namespace quarv::fuzz {

// Message boxes answered at once.
class SilentDialogs : public Dialogs {
public:
    MsgAnswer messageBox(std::string_view, MsgButtons buttons, MsgIcon, std::string_view) override {
        return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
    }
    std::string inputBox(std::string_view, std::string_view) override { return {}; }
};

// Fails the run (a crash libFuzzer keeps) when `ok` is false.
inline void check(bool ok) {
    if (!ok) std::abort();
}

// Decodes like a file read from disk and checks what every reader relies on:
// valid UTF-8 out, and the line count the progress total uses equal to the
// lines the reader yields.
inline DecodedText decodeChecked(std::string_view bytes) {
    DecodedText d = decodeText(std::string(bytes));
    check(isValidUtf8(d.view()));
    LineReader lines(d.view());
    std::size_t count = 0;
    while (lines.more()) {
        lines.next();
        ++count;
    }
    check(count == countLines(d.view()));
    return d;
}

}  // namespace quarv::fuzz
