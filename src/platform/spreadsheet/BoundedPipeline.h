// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quarv::sheet {

// Items put in by one thread (the owner) go through `stage` on worker threads
// and come back out to the owner in the order they were put in. At most
// `bound` items are inside at once, from put() until take(); put() waits for
// room, so an owner that also takes must take first when full().
//
// The first stage that throws ends the working: no further stage starts, the
// items done before it still come out in order, and take() raises the
// exception when the failed item's turn comes. stop() (also run by the
// destructor) ends the working early: stages under way finish, none starts,
// and the workers are joined; a long stage may watch stopping() to end sooner.
template <class T>
class BoundedPipeline {
public:
    using Stage = std::function<void(T&)>;

    BoundedPipeline(std::size_t bound, std::size_t threads, Stage stage) : bound_(bound), stage_(std::move(stage)) {
        workers_.reserve(threads);
        try {
            for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~BoundedPipeline() { stop(); }
    BoundedPipeline(const BoundedPipeline&) = delete;
    BoundedPipeline& operator=(const BoundedPipeline&) = delete;

    bool full() const {
        std::lock_guard lock(mutex_);
        return slots_.size() >= bound_;
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return slots_.empty();
    }
    // Whether take() would return at once (the oldest item's stage has run).
    bool ready() const {
        std::lock_guard lock(mutex_);
        return !slots_.empty() && slots_.front()->state != State::Waiting && slots_.front()->state != State::Working;
    }

    // Puts an item in, waiting while the pipeline is full. False (the item is
    // dropped) once stopped or after a stage failed.
    bool put(T item) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return slots_.size() < bound_ || halted(); });
        if (halted()) return false;
        slots_.push_back(std::make_unique<Slot>(std::move(item)));
        changed_.notify_all();
        return true;
    }

    // The oldest item once its stage has run, waiting for it; raises what its
    // stage raised. nullopt when nothing more will come out: the pipeline is
    // empty, or it halted before the oldest item's stage started.
    std::optional<T> take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            if (slots_.empty()) return true;
            const State s = slots_.front()->state;
            return s == State::Done || s == State::Failed || (s == State::Waiting && halted());
        });
        if (slots_.empty() || slots_.front()->state == State::Waiting) return std::nullopt;
        std::unique_ptr<Slot> slot = std::move(slots_.front());
        slots_.pop_front();
        changed_.notify_all();
        lock.unlock();
        if (slot->state == State::Failed) std::rethrow_exception(slot->error);
        return std::move(slot->item);
    }

    // Ends the working: stages under way finish, no other starts. Joins the
    // workers; the items not taken stay where they are.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_.store(true, std::memory_order_relaxed);
            changed_.notify_all();
        }
        for (auto& w : workers_) {
            if (w.joinable()) w.join();
        }
    }
    const std::atomic<bool>& stopping() const noexcept { return stopping_; }

private:
    enum class State { Waiting, Working, Done, Failed };
    struct Slot {
        explicit Slot(T i) : item(std::move(i)) {}
        T item;
        State state = State::Waiting;
        std::exception_ptr error;
    };

    bool halted() const noexcept { return failed_ || stopping_.load(std::memory_order_relaxed); }

    void work() {
        for (;;) {
            Slot* slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return halted() || (slot = firstWaiting()) != nullptr; });
                if (halted()) return;
                slot->state = State::Working;
            }
            std::exception_ptr error;
            try {
                stage_(slot->item);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            if (error) {
                slot->error = std::move(error);
                slot->state = State::Failed;
                failed_ = true;
            } else {
                slot->state = State::Done;
            }
            changed_.notify_all();
        }
    }

    Slot* firstWaiting() const noexcept {
        for (const auto& s : slots_) {
            if (s->state == State::Waiting) return s.get();
        }
        return nullptr;
    }

    const std::size_t bound_;
    const Stage stage_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Slot>> slots_;  // in the order put in
    bool failed_ = false;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;
};

}  // namespace quarv::sheet
