// Runs work(index, thread, stop) for every index below `count` on `threads`
// threads, the caller's own among them: the caller takes index 0, and each
// thread then takes the next index not yet taken. The caller's thread also asks the caller's poll whether to stop
// (every few hundred steps of its own work, and every few milliseconds while
// it waits for the others); the other threads only read a flag that the
// caller's thread, or a thread that failed, raises.
//
// All or nothing: when a thread throws (out of memory, say) or the poll asks
// to stop, every thread stops at its next check and the first exception is
// rethrown in the caller's thread (Stopped for the poll) once all have ended.
#pragma once

#include <cstddef>
#include <functional>

#include "tools_core/stop_check.h"

namespace dorvanel {
namespace grid {

using IndexedWork = std::function<void(size_t index, int thread, StopCheck& stop)>;

void parallel_for(size_t count, int threads, StopCheck::Poll caller_poll, void* caller_context,
                  const IndexedWork& work);

}  // namespace grid
}  // namespace dorvanel
