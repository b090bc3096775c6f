// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "hooks/ProcessHook.h"

namespace quarv {
namespace {

// set hands back the value it replaced, which is empty the first time, and reset leaves the hook
// empty again.
TEST(ProcessHook, SetReturnsTheReplacedValueAndResetEmpties) {
    ProcessHook<std::shared_ptr<int>> hook;
    EXPECT_EQ(hook.get(), nullptr);
    const auto first = std::make_shared<int>(1);
    EXPECT_EQ(hook.set(first), nullptr);
    EXPECT_EQ(hook.get(), first);
    EXPECT_EQ(hook.set(std::make_shared<int>(2)), first);
    EXPECT_EQ(*hook.get(), 2);
    hook.reset();
    EXPECT_EQ(hook.get(), nullptr);
}

TEST(ProcessHook, AReplacedValueIsDestroyedOutsideTheLock) {
    // The dropped function's capture reads the hook from its destructor: under
    // the lock this would deadlock (or abort on a non-recursive mutex).
    ProcessHook<std::function<int()>> hook;
    struct ReadsOnDestruction {
        ProcessHook<std::function<int()>>* hook;
        bool* sawReplacement;
        // The destructor runs during the second set and must find the replacement already
        // installed and returning 2.
        ~ReadsOnDestruction() {
            if (hook) *sawReplacement = hook->get() && hook->get()() == 2;
        }
    };
    bool sawReplacement = false;
    {
        // After this scope, the only owner of guard is the first function's capture, so its
        // destructor runs when that function is dropped.
        auto guard = std::make_shared<ReadsOnDestruction>(ReadsOnDestruction{&hook, &sawReplacement});
        hook.set([guard] { return 1; });
    }
    hook.set([] { return 2; });
    EXPECT_TRUE(sawReplacement);
}

// Each reader keeps its own shared_ptr copy. Every vector holds 1000 equal values, so a sum that
// is not a multiple of 1000, or a wrong size, counts as a torn or destroyed vector.
TEST(ProcessHook, AReaderKeepsTheValueItGotWhileAnotherThreadReplacesIt) {
    ProcessHook<std::shared_ptr<std::vector<int>>> hook;
    hook.set(std::make_shared<std::vector<int>>(1000, 7));
    std::atomic<bool> stop{false};
    std::atomic<long> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                const auto value = hook.get();
                long sum = 0;
                for (int v : *value) sum += v;
                if (sum % 1000 != 0 || value->size() != 1000) ++bad;
            }
        });
    }
    // 2000 replacements while three readers run; each vector holds i % 9, a value from 0 to 8.
    for (int i = 0; i < 2000; ++i) hook.set(std::make_shared<std::vector<int>>(1000, i % 9));
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace quarv
