// A way for the core's long loops (the grid constructor, the search) to let
// their caller stop them: they call the check every few thousand steps, at a
// point where stopping leaves nothing half done, and the check stops the loop
// by throwing. No check (null) means the loop runs to its end.
#pragma once

#include <cstddef>

namespace dorvanel {

using InterruptCheck = void (*)();

// How many steps the core's long loops take between two checks. A fuzzing build
// sets a small period, so that short programs reach every check.
#ifdef DORVANEL_CHECK_PERIOD
constexpr size_t kInterruptCheckPeriod = DORVANEL_CHECK_PERIOD;
#else
constexpr size_t kInterruptCheckPeriod = size_t{1} << 14;
#endif

// Calls `check` once every `period` ticks.
class InterruptCheckEvery {
public:
    InterruptCheckEvery(InterruptCheck check, size_t period) : check_(check), period_(period) {}
    void tick() {
        if (check_ != nullptr && ++count_ == period_) {
            count_ = 0;
            check_();
        }
    }

private:
    InterruptCheck check_;
    size_t period_;
    size_t count_ = 0;
};

}  // namespace dorvanel
