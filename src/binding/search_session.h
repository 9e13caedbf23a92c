// What one call of get_path_gbrs holds while its search runs.
//
// The search looks for pending signals as it goes, and a Python signal
// handler may do anything, call get_path_gbrs again or edit the workspace
// being searched among them. So a session
// - lends the search the module's node pool, kept between calls so that a
//   search allocates no node records once the largest graph has been seen,
//   unless an enclosing call has it: a nested call gets a pool of its own;
// - marks its workspace as being read: an edit of that workspace or of its
//   graph raises RuntimeError instead of changing what the search walks.
#pragma once

#include "algorithms/node_pool.h"
#include "workspace/graph.h"
#include "workspace/workspace.h"

namespace dorvanel {
namespace binding {

class SearchSession {
public:
    explicit SearchSession(const Workspace& workspace);
    ~SearchSession();
    SearchSession(const SearchSession&) = delete;
    SearchSession& operator=(const SearchSession&) = delete;

    NodePool& node_pool() { return *pool_; }

private:
    const Workspace* workspace_;
    NodePool* pool_;
    NodePool own_pool_;
};

// Raise RuntimeError if a search is reading `graph` or `workspace`; called by
// every binding that edits one.
void ensure_not_searched(const Graph& graph);
void ensure_not_searched(const Workspace& workspace);

}  // namespace binding
}  // namespace dorvanel
