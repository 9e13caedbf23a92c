// The ordered sets of the graph: FlatSet (a sorted vector), SmallSet (sorted
// in place, small ones inline) and ChunkedSet (a sorted sequence cut into
// chunks), each against std::set.
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "check.h"
#include "containers/chunked_set.h"
#include "containers/flat_set.h"
#include "containers/small_set.h"

using dorvanel::ChunkedSet;
using dorvanel::FlatSet;
using dorvanel::SmallSet;

template <class Set>
std::vector<int> contents(const Set& s) {
    return std::vector<int>(s.begin(), s.end());
}

void flat_set_keeps_order_and_uniqueness() {
    FlatSet<int> s = FlatSet<int>::from_unsorted({5, -1, 3, 5, 12, -1, 7});
    CHECK((contents(s) == std::vector<int>{-1, 3, 5, 7, 12}));
    CHECK(!s.insert(3));
    CHECK(s.insert(4));
    CHECK(s.erase(-1));
    CHECK(!s.erase(-1));
    CHECK((contents(s) == std::vector<int>{3, 4, 5, 7, 12}));
    CHECK(s.find(7) != s.end() && *s.find(7) == 7);
    CHECK(s.find(6) == s.end());
    CHECK(s.contains(12) && !s.contains(13));
}

// Ascending inserts only append; the chunk size is 512, so these fill
// several chunks, then inserts into the first chunk split it (above 1024
// elements) and erases empty whole chunks.
void chunked_set_splits_and_drops_chunks() {
    ChunkedSet<int> s;
    for (int i = 0; i < 3000; i += 2) {
        const auto r = s.insert(i);
        CHECK(r.second && *r.first == i);
    }
    // Odd numbers into the first chunk until it splits, each returned
    // pointer pointing at the element just added, whichever half it lands in.
    for (int i = 1; i < 1100; i += 2) {
        const auto r = s.insert(i);
        CHECK(r.second && *r.first == i);
        CHECK(s.find(i) == r.first);
    }
    CHECK(!s.insert(1099).second);
    std::vector<int> expected;
    for (int i = 0; i < 1100; ++i)
        expected.push_back(i);
    for (int i = 1100; i < 3000; i += 2)
        expected.push_back(i);
    CHECK(contents(s) == expected);
    CHECK(s.size() == expected.size());
    // Emptying the whole front removes its chunks; what remains is intact.
    for (int i = 0; i < 1100; ++i)
        CHECK(s.erase(i));
    CHECK(!s.erase(0));
    expected.erase(expected.begin(), expected.begin() + 1100);
    CHECK(contents(s) == expected);
    CHECK(!s.contains(0) && s.contains(1100) && s.contains(2998) && !s.contains(2999));
}

void chunked_set_matches_std_set_under_random_edits() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(-5000, 5000);
    ChunkedSet<int> s;
    std::set<int> model;
    for (int step = 0; step < 60000; ++step) {
        const int v = value(rng);
        if (rng() % 3 == 0) {
            CHECK(s.erase(v) == (model.erase(v) == 1));
        } else {
            CHECK(s.insert(v).second == model.insert(v).second);
        }
    }
    CHECK(contents(s) == std::vector<int>(model.begin(), model.end()));
    CHECK(s.size() == model.size());
    for (int v = -5000; v <= 5000; v += 7)
        CHECK(s.contains(v) == (model.count(v) == 1));
}

// SmallSet: inline up to four elements, on the heap beyond, sorted and
// distinct either way; copies and moves keep the elements.
void small_set_against_std_set() {
    std::mt19937 rng(3);
    for (int round = 0; round < 200; ++round) {
        SmallSet<int> s;
        std::set<int> model;
        const int range = 2 + round % 20;
        for (int step = 0; step < 60; ++step) {
            const int v = static_cast<int>(rng() % static_cast<unsigned>(range)) - range / 2;
            if (rng() % 3 == 0) {
                CHECK(s.erase(v) == (model.erase(v) == 1));
            } else {
                CHECK(s.insert(v) == model.insert(v).second);
            }
        }
        CHECK(contents(s) == std::vector<int>(model.begin(), model.end()));
        SmallSet<int> copy(s);
        SmallSet<int> moved(std::move(copy));
        CHECK(contents(moved) == contents(s));
        copy = moved;
        CHECK(contents(copy) == contents(s));
        for (int v = -range; v <= range; ++v)
            CHECK(s.contains(v) == (model.count(v) == 1));
    }
}

int main() {
    small_set_against_std_set();
    flat_set_keeps_order_and_uniqueness();
    chunked_set_splits_and_drops_chunks();
    chunked_set_matches_std_set_under_random_edits();
    return check::failures();
}
