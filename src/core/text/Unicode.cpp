// SPDX-License-Identifier: MIT
#include "text/Unicode.h"

namespace quarv {

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {
constexpr char32_t kReplacement = 0xFFFD;
}

void Utf16ToUtf8::unit(std::uint32_t u) {
    if (pendingHigh_ != 0) {
        const std::uint32_t high = pendingHigh_;
        pendingHigh_ = 0;
        if (u >= 0xDC00 && u < 0xE000) {
            appendUtf8(out_, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
            return;
        }
        appendUtf8(out_, kReplacement);
    }
    if (u >= 0xD800 && u < 0xDC00) {
        pendingHigh_ = u;
    } else if (u >= 0xDC00 && u < 0xE000) {
        appendUtf8(out_, kReplacement);
    } else {
        appendUtf8(out_, u);
    }
}

void Utf16ToUtf8::finish() {
    if (pendingHigh_ != 0) appendUtf8(out_, kReplacement);
    pendingHigh_ = 0;
}

}  // namespace quarv
