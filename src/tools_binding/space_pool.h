// The search spaces a planner keeps between calls, so that planning one route
// after another allocates nothing: a call borrows as many as it has threads
// and gives them back when it ends. Calls from several Python threads at once
// (the lock is released while they plan) each borrow their own.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "tools_core/search_space.h"

namespace dorvanel {
namespace tools_binding {

class SpacePool {
public:
    class Loan {
    public:
        Loan(SpacePool& pool, size_t count);
        ~Loan();
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;
        grid::SearchSpace* data() { return spaces_.data(); }
        grid::SearchSpace& operator[](size_t i) { return spaces_[i]; }

    private:
        SpacePool& pool_;
        std::vector<grid::SearchSpace> spaces_;
    };

private:
    std::mutex mutex_;
    std::vector<grid::SearchSpace> idle_;
};

}  // namespace tools_binding
}  // namespace dorvanel
