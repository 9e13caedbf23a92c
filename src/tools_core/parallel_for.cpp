/*
 * Shares the indices of one call among the caller's thread and its helpers, which all draw from
 * one atomic counter until it passes the count or the stop flag goes up. The first failure is kept
 * under the mutex and raises that flag. The caller starts the helpers, works, waits, joins and
 * only then rethrows, because the helpers hold references into its stack frame.
 */
#include "tools_core/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace dorvanel {
namespace grid {
namespace {

class Crew {
public:
    Crew(size_t count, StopCheck::Poll caller_poll, void* caller_context)
        : count_(count), caller_poll_(caller_poll), caller_context_(caller_context) {}

    // One thread's share: indices until none is left or the crew stops.
    void work(int thread, const IndexedWork& work, bool caller) {
        StopCheck stop =
            caller ? StopCheck(&Crew::poll_as_caller, this) : StopCheck(&Crew::poll_flag, this);
        try {
            // Each thread that runs out moves next_ once past the end: 3 indices and 3 threads
            // leave it at 6.
            for (size_t i = next_++; i < count_ && !stopped_.load(std::memory_order_relaxed);
                 i = next_++)
                work(i, thread, stop);
        } catch (...) {
            // An exception that left a helper's thread function would end the program, and
            // helper_finished() must run after a failure too.
            fail(std::current_exception());
        }
    }

    // The caller's wait for the other threads, asking its poll meanwhile.
    void wait_for_helpers(size_t helpers) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (finished_ < helpers) {
            done_.wait_for(lock, std::chrono::milliseconds(5));
            if (!stopped_.load() && caller_poll_ != nullptr) {
                // The poll runs unlocked, or no helper could report its end or a failure until it
                // returned.
                lock.unlock();
                const bool stop = poll_caller();
                lock.lock();
                if (stop)
                    fail_locked(std::make_exception_ptr(Stopped()));
            }
        }
    }

    void helper_finished() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++finished_;
        done_.notify_one();
    }

    void rethrow() const {
        // Reads failure_ without the mutex, so it must come after the joins.
        if (failure_)
            std::rethrow_exception(failure_);
    }

    void fail(std::exception_ptr failure) {
        std::lock_guard<std::mutex> lock(mutex_);
        fail_locked(failure);
    }

private:
    void fail_locked(std::exception_ptr failure) {
        // Threads that see the flag may throw Stopped in turn; keeping the first failure stops
        // these from hiding the cause.
        if (!failure_)
            failure_ = failure;
        stopped_ = true;
    }
    bool poll_caller() { return caller_poll_ != nullptr && caller_poll_(caller_context_); }

    static bool poll_flag(void* self) {
        return static_cast<Crew*>(self)->stopped_.load(std::memory_order_relaxed);
    }
    static bool poll_as_caller(void* self) {
        Crew* crew = static_cast<Crew*>(self);
        return crew->stopped_.load(std::memory_order_relaxed) || crew->poll_caller();
    }

    const size_t count_;
    const StopCheck::Poll caller_poll_;
    void* const caller_context_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    size_t finished_ = 0;
    std::exception_ptr failure_;
};

}  // namespace

void parallel_for(size_t count, int threads, StopCheck::Poll caller_poll, void* caller_context,
                  const IndexedWork& work) {
    Crew crew(count, caller_poll, caller_context);
    // With 8 threads and 3 indices, min(7, 2) gives 2 helpers; with no index, or one thread, the
    // caller works alone.
    const size_t helpers =
        threads > 1 ? std::min(size_t(threads - 1), count > 0 ? count - 1 : 0) : 0;
    std::vector<std::thread> started;
    started.reserve(helpers);
    try {
        for (size_t t = 0; t < helpers; ++t) {
            started.emplace_back([&crew, &work, t] {
                crew.work(int(t + 1), work, false);
                crew.helper_finished();
            });
        }
    } catch (const std::system_error& e) {
        // A thread that cannot start (no memory for its stack, as a rule)
        // stops the ones that did.
        const bool no_room = e.code() == std::errc::resource_unavailable_try_again ||
                             e.code() == std::errc::not_enough_memory;
        crew.fail(no_room ? std::make_exception_ptr(std::bad_alloc()) : std::current_exception());
    }
    crew.work(0, work, true);
    // Counts the threads that did start, or a failed start would leave this waiting for ever.
    // Joining straight away would leave the poll unasked.
    crew.wait_for_helpers(started.size());
    for (std::thread& t : started)
        t.join();
    crew.rethrow();
}

}  // namespace grid
}  // namespace dorvanel
