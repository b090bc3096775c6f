// SPDX-License-Identifier: MIT
#include "BoundedPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quarv::sheet {
namespace {

// Holds stages until opened.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

void shortPause(std::mt19937& random) { std::this_thread::sleep_for(std::chrono::microseconds(random() % 200)); }

TEST(BoundedPipeline, GivesItemsBackInTheOrderPutInWhateverOrderTheirStagesEnd) {
    for (std::size_t threads : {1u, 2u, 3u}) {
        SCOPED_TRACE(threads);
        std::mutex randomMutex;
        std::mt19937 random(7);
        BoundedPipeline<int> pipeline(4, threads, [&](int& n) {
            std::mt19937 mine;
            {
                std::lock_guard lock(randomMutex);
                mine.seed(random());
            }
            shortPause(mine);  // later items often finish first
            n = n * 10 + 1;
        });
        std::vector<int> out;
        int next = 0;
        while (out.size() < 300) {
            while (next < 300 && !pipeline.full()) ASSERT_TRUE(pipeline.put(next++));
            auto item = pipeline.take();
            ASSERT_TRUE(item.has_value());
            out.push_back(*item);
        }
        for (int i = 0; i < 300; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], i * 10 + 1);
        EXPECT_TRUE(pipeline.empty());
        EXPECT_FALSE(pipeline.take().has_value());  // nothing inside: no waiting
    }
}

TEST(BoundedPipeline, PutWaitsWhileBoundItemsAreInside) {
    // A producer on another thread puts as fast as it can; the owner takes
    // slowly. Items count as inside from put() to take(): the stages that
    // started and were not taken never outnumber the bound.
    constexpr std::size_t kBound = 3;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    BoundedPipeline<int> pipeline(kBound, 2, [&](int&) {
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {}
    });
    std::thread producer([&] {
        for (int i = 0; i < 200; ++i) pipeline.put(i);
    });
    std::mt19937 random(3);
    for (int i = 0; i < 200; ++i) {
        shortPause(random);
        while (!pipeline.ready()) std::this_thread::yield();  // the producer may not have put it yet
        --inside;  // before it leaves, so that the count never runs ahead of the pipeline
        auto item = pipeline.take();
        ASSERT_TRUE(item.has_value());
        ASSERT_EQ(*item, i);
    }
    producer.join();
    EXPECT_LE(most.load(), static_cast<int>(kBound));
    EXPECT_GE(most.load(), 2);  // the bound, not the test, held the producer back
}

TEST(BoundedPipeline, AFailingStageComesOutInItsTurnAndNoStageStartsAfterIt) {
    std::atomic<int> started{0};
    Gate gate;
    BoundedPipeline<int> pipeline(8, 1, [&](int& n) {
        ++started;
        if (n == 3) throw std::runtime_error("item 3");
        if (n == 0) gate.wait();
    });
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(pipeline.put(i));
    gate.open();
    for (int i = 0; i < 3; ++i) {
        auto item = pipeline.take();
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(*item, i);
    }
    try {
        pipeline.take();
        ADD_FAILURE() << "the failed item came out";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "item 3");
    }
    EXPECT_FALSE(pipeline.take().has_value());  // item 4's stage never ran
    EXPECT_FALSE(pipeline.put(9));
    pipeline.stop();
    EXPECT_EQ(started.load(), 4);
}

TEST(BoundedPipeline, AnOwnerThatThrowsLeavesNoThreadBehind) {
    // The owner leaves while stages run and others wait: destroying the
    // pipeline lets the running ones finish and starts no other.
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    Gate gate;
    std::thread opener;
    try {
        BoundedPipeline<int> pipeline(6, 2, [&](int&) {
            ++started;
            gate.wait();
            ++finished;
        });
        for (int i = 0; i < 6; ++i) pipeline.put(i);
        while (started.load() < 2) std::this_thread::yield();
        opener = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            gate.open();
        });
        throw std::runtime_error("owner");
    } catch (const std::runtime_error&) {}
    opener.join();
    EXPECT_EQ(started.load(), 2);
    EXPECT_EQ(finished.load(), 2);
}

TEST(BoundedPipeline, StoppingEndsTheWorkEarly) {
    // A long stage watches stopping(); items not started are never worked,
    // those done still come out.
    Gate firstDone;
    std::atomic<int> started{0};
    BoundedPipeline<int> pipeline(5, 1, [&](int& n) {
        ++started;
        if (n == 0) {
            firstDone.open();
            return;
        }
        while (!pipeline.stopping().load()) std::this_thread::yield();  // a long stage
        n = -1;
    });
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pipeline.put(i));
    firstDone.wait();
    while (started.load() < 2) std::this_thread::yield();
    pipeline.stop();
    EXPECT_EQ(started.load(), 2);
    EXPECT_FALSE(pipeline.put(7));
    auto first = pipeline.take();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, 0);
    auto second = pipeline.take();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, -1);  // cut short, but finished
    EXPECT_FALSE(pipeline.take().has_value());
    EXPECT_FALSE(pipeline.empty());  // items 2..4 were never worked
}

TEST(BoundedPipeline, ReadyTellsWhetherTakeWouldWait) {
    Gate gate;
    BoundedPipeline<int> pipeline(2, 1, [&](int& n) {
        if (n == 0) gate.wait();
    });
    EXPECT_FALSE(pipeline.ready());
    pipeline.put(0);
    pipeline.put(1);
    EXPECT_TRUE(pipeline.full());
    EXPECT_FALSE(pipeline.ready());
    gate.open();
    while (!pipeline.ready()) std::this_thread::yield();
    EXPECT_EQ(pipeline.take().value(), 0);
    EXPECT_EQ(pipeline.take().value(), 1);
}

}  // namespace
}  // namespace quarv::sheet
