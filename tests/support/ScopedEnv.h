// SPDX-License-Identifier: MIT
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>

namespace quarv::test {

// Sets an environment variable (or, given std::nullopt, removes it) for the
// life of the object, then puts back what was there before, also when the
// test fails half-way. Several on one variable unwind in reverse order.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = ::getenv(name_.c_str())) previous_ = old;
        apply(value);
    }
    ~ScopedEnv() { apply(previous_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Changes the value again within the same scope; the destructor still
    // restores the value from before the object was made.
    void set(const std::optional<std::string>& value) { apply(value); }

private:
    // The environment is process-wide: tests change it only while no thread of
    // theirs reads it.
    void apply(const std::optional<std::string>& value) const {
        if (value) ::setenv(name_.c_str(), value->c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
        else ::unsetenv(name_.c_str());                         // NOLINT(concurrency-mt-unsafe)
    }

    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace quarv::test
