// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "reading/Progress.h"

namespace quarv {

// A progress bar on a terminal stream: the title, a bar and the count. It
// redraws at most every 100 ms and looks at the clock only every 4096 calls, so
// a million setvalor calls cost next to nothing.
class TerminalProgress : public Progress {
public:
    explicit TerminalProgress(std::FILE* stream) : stream_(stream) {}
    ~TerminalProgress() override;

    void Iniciar(std::int64_t maximum, std::string_view message, std::string_view title) override;
    void setvalor(std::int64_t value) override {
        value_ += value;
        if (++calls_ % 4096 == 0) maybeDraw();
    }
    void terminar() override;

    std::int64_t value() const noexcept { return value_; }
    std::int64_t maximum() const noexcept { return maximum_; }

private:
    void maybeDraw();
    void draw();

    std::FILE* stream_;
    std::string title_;
    std::int64_t maximum_ = 0;
    std::int64_t value_ = 0;
    std::uint64_t calls_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

// The batch command's progress: a TerminalProgress on standard error when that
// is a terminal, otherwise no display.
ProgressFactory batchProgressFactory();

}  // namespace quarv
