// Rotation-aware best-first search over a workspace's graph. States are edges
// (arrived at Y through X -> Y), so every move pays its edge cost plus the turn
// from the previous heading times rotation_penalty. The costs come laid out
// for the workspace's graph as it is now (out_edge_costs.h); a caller that
// plans many routes on one floor lays them out once. Each call uses the
// caller's `node_pool` as its scratch memory; `interrupt` may stop it by
// throwing.
#pragma once

#include "algorithms/node_pool.h"
#include "algorithms/out_edge_costs.h"
#include "algorithms/path_info.h"
#include "containers/flat_set.h"
#include "workspace/interrupt_check.h"
#include "workspace/vector2d.h"
#include "workspace/vertex_edge.h"
#include "workspace/workspace.h"

namespace dorvanel {

// Stops at the first popped state whose vertex is in `ends`.
PathInfo get_path_gbrs(const Workspace& workspace, const Vector2d& init_direction, const Vertex& vs,
                       const FlatSet<Vertex>& ends, const OutEdgeCosts& cost,
                       double rotation_penalty, NodePool& node_pool,
                       InterruptCheck interrupt = nullptr);

// Stops at the first popped state whose edge is in `ends`.
PathInfo get_path_gbrs(const Workspace& workspace, const Vector2d& init_direction, const Vertex& vs,
                       const FlatSet<Edge>& ends, const OutEdgeCosts& cost, double rotation_penalty,
                       NodePool& node_pool, InterruptCheck interrupt = nullptr);

}  // namespace dorvanel
