#include "algorithms/gbrs.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "algorithms/frontier.h"
#include "algorithms/node_pool.h"
#include "containers/large_array.h"
#include "workspace/key_error.h"

namespace dorvanel {
namespace {

constexpr uint32_t kRoot = 0;
constexpr uint32_t kStart = 1;
constexpr uint32_t kNoParent = UINT32_MAX;

// A frontier entry carries the cost and the node's endPointY beside the node
// index, so a pop that expands nothing never reads the node record.
struct FrontierEntry {
    double cost;
    uint32_t node;
    int32_t vertex;
};

// Kept out of line, so the lookups on the search's hot path stay small.
#if defined(_MSC_VER)
[[noreturn]] __declspec(noinline) void throw_key_error(const std::string& key) {
#else
[[noreturn]] __attribute__((noinline, cold)) void throw_key_error(const std::string& key) {
#endif
    throw key_error(key);
}

inline const Vector2d& coordinate(const Workspace& workspace, const Vertex& v) {
    const Vector2d* c = workspace.vertex_to_cord.find(v);
    if (c == nullptr)
        throw_key_error(v.to_string());
    return *c;
}

PathInfo make_path_info(const NodePool& node_pool, uint32_t goal) {
    PathInfo info;
    info.cost = node_pool[goal].cost;
    // Every generated state lies above the start; the start's virtual edge
    // is not part of the route.
    for (uint32_t n = goal; n > kStart; n = node_pool[n].parent) {
        info.path.push_back(node_pool[n].edge);
    }
    std::reverse(info.path.begin(), info.path.end());
    return info;
}

// is_goal(node, y) tells whether the popped node, which ends at y, is a goal.
template <class IsGoal>
PathInfo search(const Workspace& workspace, const Vector2d& init_direction, const Vertex& vs,
                const OutEdgeCosts& cost, double rotation_penalty, NodePool& node_pool,
                InterruptCheck interrupt, IsGoal is_goal) {
    const Graph& graph = workspace.graph;
    // One record for the root, one for the start, one per generated edge; each
    // edge is generated at most once. The pool is resized only here, before
    // the first record is handed out.
    if (node_pool.size() < graph.edges.size() + 2)
        node_pool.resize(graph.edges.size() + 2);

    // The start state arrives at vs along a virtual edge from p0, whose
    // direction is computed like any other (end minus start), so it may differ
    // from init_direction in the last bit.
    const Vector2d c = coordinate(workspace, vs);
    const Vector2d p0(c.x - init_direction.x, c.y - init_direction.y);
    const Vector2d start_direction(c.x - p0.x, c.y - p0.y);

    node_pool[kRoot] = SearchNode{kNoParent, 0.0, Edge()};
    node_pool[kStart] = SearchNode{kRoot, 0.0, Edge(Vertex(), vs)};
    uint32_t node_count = 2;

    Frontier<FrontierEntry> frontier;
    frontier.push({0.0, kStart, vs.id});

    // An edge is generated only when a state ending at its tail is expanded,
    // and that expansion generates all of the tail's out-edges at once. So
    // "this edge was generated" is "its tail was expanded": one mark per
    // adjacency number.
    LargeArray<uint8_t> expanded(graph.successors.size(), Fill::zeros);

    InterruptCheckEvery check(interrupt, kInterruptCheckPeriod);
    while (!frontier.empty()) {
        check.tick();
        const FrontierEntry top = frontier.pop();
        const Vertex y(top.vertex);
        if (is_goal(top.node, y))
            return make_path_info(node_pool, top.node);

        const uint32_t n = graph.find_number(y);
        if (n == VertexIndex::npos || expanded[n])
            continue;
        expanded[n] = 1;
        const SmallSet<Vertex>& moves = graph.successors[n];
        if (moves.empty())
            continue;

        const Vector2d cy = coordinate(workspace, y);
        const AngleFrom heading(
            top.node == kStart ? start_direction
                               : cy - coordinate(workspace, node_pool[top.node].edge.endPointX));
        size_t k = 0;
        for (const Vertex& target : moves) {
            const Vector2d d_new = coordinate(workspace, target) - cy;
            const double angle = heading.to(d_new);
            const double* edge_cost = cost.find(n, k++);
            if (edge_cost == nullptr)
                throw_key_error(Edge(y, target).to_string());
            const double total = (top.cost + angle * rotation_penalty) + *edge_cost;
            node_pool[node_count] = SearchNode{top.node, total, Edge(y, target)};
            frontier.push({total, node_count, target.id});
            ++node_count;
        }
    }
    return PathInfo();
}

}  // namespace

PathInfo get_path_gbrs(const Workspace& workspace, const Vector2d& init_direction, const Vertex& vs,
                       const FlatSet<Vertex>& ends, const OutEdgeCosts& cost,
                       double rotation_penalty, NodePool& node_pool, InterruptCheck interrupt) {
    return search(workspace, init_direction, vs, cost, rotation_penalty, node_pool, interrupt,
                  [&ends](uint32_t, const Vertex& y) { return ends.contains(y); });
}

PathInfo get_path_gbrs(const Workspace& workspace, const Vector2d& init_direction, const Vertex& vs,
                       const FlatSet<Edge>& ends, const OutEdgeCosts& cost, double rotation_penalty,
                       NodePool& node_pool, InterruptCheck interrupt) {
    // Most popped states end at no goal's target; only the others need their
    // node record to compare the whole edge.
    std::vector<Vertex> targets;
    for (const Edge& e : ends)
        targets.push_back(e.endPointY);
    const FlatSet<Vertex> goal_targets = FlatSet<Vertex>::from_unsorted(std::move(targets));
    return search(workspace, init_direction, vs, cost, rotation_penalty, node_pool, interrupt,
                  [&ends, &goal_targets, &node_pool](uint32_t node, const Vertex& y) {
                      return goal_targets.contains(y) && ends.contains(node_pool[node].edge);
                  });
}

}  // namespace dorvanel
