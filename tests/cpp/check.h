// The smallest test harness that serves: CHECK records a failure with its
// place and goes on; main returns the number of failures, which ctest reads.
#pragma once

#include <cstdio>

namespace check {

inline int& failures() {
    static int count = 0;
    return count;
}

}  // namespace check

#define CHECK(condition)                                                                       \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #condition); \
            ++check::failures();                                                               \
        }                                                                                      \
    } while (0)
