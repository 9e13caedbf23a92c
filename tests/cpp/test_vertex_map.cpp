// VertexIndex and VertexMap: numbers and entries survive growth, slots stay
// put between insertions, and ids of every range (negative, huge, strided)
// work.
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "check.h"
#include "workspace/vertex_edge.h"
#include "workspace/vertex_index.h"
#include "workspace/vertex_map.h"

using dorvanel::Vertex;
using dorvanel::VertexIndex;
using dorvanel::VertexMap;

void entries_survive_growth() {
    VertexMap<int> map;
    std::unordered_map<int32_t, int> model;
    std::mt19937 rng(11);
    const int32_t special[] = {0, -1, INT32_MIN, INT32_MAX, 1 << 20, -(1 << 20)};
    for (int32_t id : special) {
        map[Vertex(id)] = id % 1000;
        model[id] = id % 1000;
    }
    for (int i = 0; i < 20000; ++i) {
        // Dense ids, as a grid numbers its cells, and scattered ones.
        const int32_t id = (i % 2) ? i : static_cast<int32_t>(rng());
        map[Vertex(id)] = i;
        model[id] = i;
    }
    CHECK(map.size() == model.size());
    CHECK(map.slot_count() >= 2 * map.size());
    CHECK((map.slot_count() & (map.slot_count() - 1)) == 0);
    for (const auto& entry : model) {
        const int* value = map.find(Vertex(entry.first));
        CHECK(value != nullptr && *value == entry.second);
    }
}

void slots_are_stable_until_the_next_insertion() {
    VertexMap<int> map;
    map.reserve(100);
    const size_t slots = map.slot_count();
    for (int id = 0; id < 100; ++id)
        map[Vertex(id)] = id * 3;
    CHECK(map.slot_count() == slots);  // reserved: no growth
    std::vector<size_t> where;
    for (int id = 0; id < 100; ++id)
        where.push_back(map.index_of(Vertex(id)));
    for (int id = 0; id < 100; ++id) {
        CHECK(where[id] != VertexMap<int>::npos);
        CHECK(map.at_index(where[id]) == id * 3);
        map[Vertex(id)] += 1;  // an existing entry: no insertion
        CHECK(map.index_of(Vertex(id)) == where[id]);
    }
    CHECK(map.index_of(Vertex(100)) == VertexMap<int>::npos);
    CHECK(map[Vertex(100)] == 0);  // value-initialised on first access
}

// Numbers are given 0, 1, 2, ... in order of arrival and never change, however
// the table grows.
void index_numbers_are_stable() {
    VertexIndex index;
    std::vector<int32_t> ids;
    std::mt19937 rng(5);
    for (int i = 0; i < 5000; ++i)
        ids.push_back(static_cast<int32_t>(rng()));
    ids.push_back(INT32_MIN);
    ids.push_back(INT32_MAX);
    ids.push_back(-1);
    uint32_t expected = 0;
    std::unordered_map<int32_t, uint32_t> given;
    for (int32_t id : ids) {
        const auto numbered = index.insert(Vertex(id));
        if (given.count(id)) {
            CHECK(!numbered.second && numbered.first == given[id]);
        } else {
            CHECK(numbered.second && numbered.first == expected);
            given[id] = expected++;
        }
    }
    CHECK(index.size() == given.size());
    for (const auto& entry : given)
        CHECK(index.find(Vertex(entry.first)) == entry.second);
}

int main() {
    index_numbers_are_stable();
    entries_survive_growth();
    slots_are_stable_until_the_next_insertion();
    return check::failures();
}
