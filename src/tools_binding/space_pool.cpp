#include "tools_binding/space_pool.h"

#include <new>

namespace dorvanel {
namespace tools_binding {

SpacePool::Loan::Loan(SpacePool& pool, size_t count) : pool_(pool) {
    spaces_.reserve(count);
    {
        std::lock_guard<std::mutex> lock(pool.mutex_);
        while (spaces_.size() < count && !pool.idle_.empty()) {
            spaces_.push_back(std::move(pool.idle_.back()));
            pool.idle_.pop_back();
        }
    }
    spaces_.resize(count);
}

SpacePool::Loan::~Loan() {
    std::lock_guard<std::mutex> lock(pool_.mutex_);
    try {
        for (grid::SearchSpace& space : spaces_)
            pool_.idle_.push_back(std::move(space));
    } catch (const std::bad_alloc&) {
        // No room to keep them: the ones left are freed with the loan.
    }
}

}  // namespace tools_binding
}  // namespace dorvanel
