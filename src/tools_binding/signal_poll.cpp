#include "tools_binding/signal_poll.h"

namespace dorvanel {
namespace tools_binding {
namespace {

// Often enough that Ctrl-C stops the work at once, rarely enough that taking
// the lock costs the work nothing measurable.
constexpr std::chrono::milliseconds kPollInterval(2);

}  // namespace

SignalPoll::~SignalPoll() {
    Py_XDECREF(type_);
    Py_XDECREF(value_);
    Py_XDECREF(traceback_);
}

bool SignalPoll::poll(void* self) {
    SignalPoll& signals = *static_cast<SignalPoll*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (now < signals.next_)
        return false;
    signals.next_ = now + kPollInterval;
    pybind11::gil_scoped_acquire held;
    if (PyErr_CheckSignals() == 0)
        return false;
    PyErr_Fetch(&signals.type_, &signals.value_, &signals.traceback_);
    return true;
}

void SignalPoll::rethrow() {
    if (type_ == nullptr) {
        PyErr_SetString(PyExc_SystemError, "native work stopped, but no signal handler raised");
        throw pybind11::error_already_set();
    }
    PyErr_Restore(type_, value_, traceback_);
    type_ = value_ = traceback_ = nullptr;
    throw pybind11::error_already_set();
}

}  // namespace tools_binding
}  // namespace dorvanel
