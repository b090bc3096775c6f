// SPDX-License-Identifier: MIT
#include "TerminalProgress.h"

#include <unistd.h>

#include <algorithm>

namespace quarv {

// CR and the erase-line sequence remove the bar, so whatever is printed next starts on a clean
// line.
TerminalProgress::~TerminalProgress() {
    if (drawn_) std::fputs("\r\033[K", stream_);
}

// The message is ignored; only the title is drawn. Each start resets the count and draws at once,
// without waiting for the throttle.
void TerminalProgress::Iniciar(std::int64_t maximum, std::string_view message, std::string_view title) {
    (void)message;
    title_ = title;
    maximum_ = maximum;
    value_ = 0;
    draw();
}

void TerminalProgress::terminar() {
    if (drawn_) std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
    drawn_ = false;
}

void TerminalProgress::maybeDraw() {
    const auto now = std::chrono::steady_clock::now();
    // setvalor checks the clock only every 4096 calls, so redraws are at most every 100 ms and
    // usually less often.
    if (now - lastDraw_ >= std::chrono::milliseconds(100)) draw();
}

void TerminalProgress::draw() {
    lastDraw_ = std::chrono::steady_clock::now();
    // With no known total there is no bar, only the title and the running count.
    if (maximum_ <= 0) {  // a reading that streams: the total is not known
        std::fprintf(stream_, "\r%s %lld", title_.c_str(), static_cast<long long>(value_));
        std::fflush(stream_);
        drawn_ = true;
        return;
    }
    constexpr int kWidth = 30;
    const double share =
        maximum_ > 0 ? std::clamp(static_cast<double>(value_) / static_cast<double>(maximum_), 0.0, 1.0) : 0.0;
    // Truncates toward zero: value 50 of maximum 200 gives share 0.25 and 7.5, so 7 '#' and 23
    // '-'.
    const int filled = static_cast<int>(share * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '-');
    std::fprintf(stream_, "\r%s [%s] %lld/%lld", title_.c_str(), bar.c_str(), static_cast<long long>(value_),
                 static_cast<long long>(maximum_));
    std::fflush(stream_);
    drawn_ = true;
}

ProgressFactory batchProgressFactory() {
    // An empty factory when standard error is not a terminal, so redirected output gets no control
    // sequences.
    if (!::isatty(STDERR_FILENO)) return {};
    return [] { return std::make_unique<TerminalProgress>(stderr); };
}

}  // namespace quarv
