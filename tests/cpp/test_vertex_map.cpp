// VertexIndex and VertexMap: numbers and entries survive growth, a grid's ids
// are its numbers, and ids of every range (negative, huge, strided) work.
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
    for (const auto& entry : model) {
        const int* value = map.find(Vertex(entry.first));
        CHECK(value != nullptr && *value == entry.second);
    }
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

// A grid's ids are its numbers: found without a lookup, until a vertex comes
// out of order; then every number is looked up, still right.
void identity_numbers_until_an_id_comes_out_of_order() {
    VertexIndex index;
    for (int32_t id = 0; id < 100; ++id)
        CHECK(index.insert(Vertex(id)).first == static_cast<uint32_t>(id));
    CHECK(index.find(Vertex(99)) == 99 && index.find(Vertex(100)) == VertexIndex::npos);
    CHECK(index.find(Vertex(-1)) == VertexIndex::npos);
    CHECK(index.insert(Vertex(500)).first == 100);
    CHECK(index.find(Vertex(500)) == 100 && index.find(Vertex(100)) == VertexIndex::npos);
    for (int32_t id = 0; id < 100; ++id)
        CHECK(index.find(Vertex(id)) == static_cast<uint32_t>(id));
    VertexMap<int> map;
    map.reserve(3);
    map[Vertex(0)] = 7;
    CHECK(map[Vertex(0)] == 7 && map.size() == 1);
    CHECK(map[Vertex(9)] == 0);  // value-initialised on first access
    CHECK(map.find(Vertex(9)) != nullptr && map.find(Vertex(8)) == nullptr);
}

int main() {
    index_numbers_are_stable();
    entries_survive_growth();
    identity_numbers_until_an_id_comes_out_of_order();
    return check::failures();
}
