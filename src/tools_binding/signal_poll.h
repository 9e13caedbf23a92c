// Lets Ctrl-C stop native work that runs with the interpreter lock released:
// the work's stop check calls poll(), which at most every few milliseconds
// takes the lock back and runs the interpreter's pending signal handlers. A
// handler that raises (KeyboardInterrupt) stops the work; once the lock is
// held again, rethrow() raises that exception in Python.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>

#include "tools_core/stop_check.h"

namespace dorvanel {
namespace tools_binding {

class SignalPoll {
public:
    SignalPoll() = default;
    SignalPoll(const SignalPoll&) = delete;
    SignalPoll& operator=(const SignalPoll&) = delete;
    ~SignalPoll();

    // A StopCheck poll; `self` is a SignalPoll. Called without the lock.
    static bool poll(void* self);

    // With the lock held, after the work stopped: raises the handler's exception.
    [[noreturn]] void rethrow();

private:
    std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
    PyObject* type_ = nullptr;
    PyObject* value_ = nullptr;
    PyObject* traceback_ = nullptr;
};

// Runs `work` with the interpreter lock released, giving it a poll for
// signals; a stop asked by a signal handler is raised as the handler's exception.
template <class Work>
auto without_the_lock(Work&& work) -> decltype(work(&SignalPoll::poll, nullptr)) {
    SignalPoll signals;
    try {
        pybind11::gil_scoped_release released;
        return work(&SignalPoll::poll, static_cast<void*>(&signals));
    } catch (const grid::Stopped&) {
        // The lock is held again here: the release ended with its scope.
    }
    signals.rethrow();
}

}  // namespace tools_binding
}  // namespace dorvanel
