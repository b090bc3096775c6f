// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace quarv {

enum class MsgButtons { Ok, YesNo };
enum class MsgIcon { None, Stop, Question, Information };
enum class MsgAnswer { Ok, Yes, No };

// The modal boxes the core asks the window (or the batch command) to show.
// An empty title means the platform's default caption.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual MsgAnswer messageBox(std::string_view text, MsgButtons buttons, MsgIcon icon, std::string_view title) = 0;
    // Returns the typed text, or the empty text when the user cancels.
    virtual std::string inputBox(std::string_view prompt, std::string_view title) = 0;
};

}  // namespace quarv
