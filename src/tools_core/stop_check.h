// A way for the caller of a long computation to stop it early: the computation
// ticks once per step, and every few hundred steps the check asks the caller's
// poll whether to stop, at a point where stopping leaves nothing half done. A
// poll that answers yes stops the computation by throwing Stopped. Each thread
// of a computation has its own check; what the polls read is the caller's
// business (a flag shared by the threads of one call, the interpreter's
// pending signals).
#pragma once

#include <cstddef>
#include <exception>

namespace dorvanel {
namespace grid {

// Thrown out of a computation whose poll asked it to stop.
struct Stopped : std::exception {
    const char* what() const noexcept override { return "stopped"; }
};

#ifdef DORVANEL_CHECK_PERIOD
constexpr size_t kStopCheckPeriod = DORVANEL_CHECK_PERIOD;
#else
constexpr size_t kStopCheckPeriod = 512;
#endif

class StopCheck {
public:
    using Poll = bool (*)(void* context);

    // Never stops.
    StopCheck() = default;
    StopCheck(Poll poll, void* context) : poll_(poll), context_(context) {}

    void tick() {
        if (++count_ == kStopCheckPeriod) {
            count_ = 0;
            if (poll_ != nullptr && poll_(context_))
                throw Stopped();
        }
    }

private:
    Poll poll_ = nullptr;
    void* context_ = nullptr;
    size_t count_ = 0;
};

}  // namespace grid
}  // namespace dorvanel
