// SPDX-License-Identifier: MIT
#pragma once

#include <mutex>
#include <utility>

namespace quarv {

// One process-wide hook: a value (a std::function or a std::shared_ptr) that
// any thread may read while another replaces it. Readers get a copy, so a hook
// replaced while it runs stays alive until its caller is done with it. The
// value a replacement drops is destroyed outside the lock, so its destructor
// may itself read or replace hooks.
//
// Declare one as a function-local static, so that it is ready whichever
// translation unit's static initialisation asks for it first.
template <class T>
class ProcessHook {
public:
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    // Installs `value` and returns the one it replaces.
    T set(T value) {
        std::lock_guard lock(mutex_);
        std::swap(value_, value);
        return value;
    }

    void reset() { (void)set(T{}); }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace quarv
