// The frontier's pop order, which decides among equally cheap paths: ties
// and NaN costs follow the heap's fixed sift rules, not insertion order.
#include <cmath>
#include <cstddef>
#include <vector>

#include "algorithms/frontier.h"
#include "check.h"

namespace {

struct Entry {
    double cost;
    int id;
};

std::vector<int> pop_order(const std::vector<double>& costs) {
    dorvanel::Frontier<Entry> frontier;
    for (size_t i = 0; i < costs.size(); ++i)
        frontier.push({costs[i], static_cast<int>(i)});
    std::vector<int> order;
    while (!frontier.empty())
        order.push_back(frontier.pop().id);
    return order;
}

}  // namespace

int main() {
    const double nan = std::nan("");
    // Equal costs: a pop moves the hole down through the right child on ties.
    CHECK((pop_order({1, 1, 1, 1, 1, 1, 1}) == std::vector<int>{0, 2, 5, 6, 4, 1, 3}));
    CHECK((pop_order({2, 1, 1, 1, 0, 1, 1, 1}) == std::vector<int>{4, 2, 6, 5, 1, 7, 3, 0}));
    // NaN compares false both ways: it never rises past a parent and is
    // never chosen over a sibling by `>`.
    CHECK((pop_order({3, nan, 1, nan, 2, 0}) == std::vector<int>{5, 2, 4, 0, 1, 3}));
    CHECK((pop_order({1, 2, nan, 0, 1, nan, 0.5}) == std::vector<int>{3, 2, 5, 6, 4, 0, 1}));
    // Interleaved pushes and pops keep the lowest cost on top.
    dorvanel::Frontier<Entry> frontier;
    frontier.push({5, 0});
    frontier.push({3, 1});
    CHECK(frontier.pop().id == 1);
    frontier.push({4, 2});
    frontier.push({6, 3});
    CHECK(frontier.pop().id == 2);
    CHECK(frontier.pop().id == 0);
    CHECK(frontier.pop().id == 3);
    CHECK(frontier.empty());
    return check::failures();
}
