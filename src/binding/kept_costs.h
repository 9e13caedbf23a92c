// A cost dict's conversion, kept for the calls that follow.
//
// A fleet plans thousands of routes on one floor with one cost dict, and
// reading the dict and laying its costs out beside the out-edges is then much
// of every call. So the last dict read is kept converted, with its layout for
// the last workspace searched, and a call given the same dict again reuses
// both for as long as a fresh read could give nothing else:
// - the dict is watched from before it is read: any change to it drops what
//   was kept, and so does its end, which releases the memory;
// - only values that are exactly float, int or bool are kept beyond the call
//   that read them; other values (a float subclass) are read again by the
//   next call, and a dict whose values need a conversion hook (__float__,
//   __index__, which may answer differently each time) is never kept;
// - an Edge key's endpoints can be assigned in place: any such assignment
//   makes what was kept stale;
// - a layout is for one workspace as it was: an edit of any floor, or a new
//   workspace, has it laid out again.
// Within one call the overload passes share the conversion too: a dict read
// in the first pass is not read again in the second.
//
// Interpreters without dict watchers (before 3.12), or with none left free,
// keep nothing beyond a call: without watchers a dict unchanged within the
// call is told by its version tag, and with no watcher free nothing is kept.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>

#include "algorithms/edge_costs.h"
#include "algorithms/out_edge_costs.h"
#include "workspace/workspace.h"

namespace dorvanel {
namespace binding {

class ConvertedCosts {
public:
    ConvertedCosts(EdgeCosts list, bool needs_converting_pass)
        : list_(std::move(list)), needs_converting_pass_(needs_converting_pass) {}

    // Whether the first overload pass refuses the dict (some value is not a
    // float), as it would on reading it again.
    bool needs_converting_pass() const { return needs_converting_pass_; }

    // The costs laid out for `workspace` as it is now: the last layout if it
    // was made for the same workspace, unchanged since; else a new one. The
    // caller holds its own reference, so a call made meanwhile (from a signal
    // handler) may replace the layout without pulling it from under a search.
    std::shared_ptr<const OutEdgeCosts> layout_for(const Workspace& workspace);

private:
    EdgeCosts list_;
    bool needs_converting_pass_;
    std::shared_ptr<const OutEdgeCosts> layout_;
    const Workspace* laid_out_for_ = nullptr;
    uint64_t laid_out_at_ = 0;  // the floors' revision then (binding/search_session.h)
};

// What get_path_gbrs receives for its cost dict.
struct CostDict {
    std::shared_ptr<ConvertedCosts> costs;
};

// The cost-dict rule of the casters (binding/casters.h), reusing a kept
// conversion where it may.
bool load_cost_dict(PyObject* obj, bool convert, CostDict& out);

// Called by every assignment to an Edge's endpoints.
void note_edge_assigned();

// Called when the outermost call into the module returns: a conversion kept
// for that call only is dropped.
void forget_costs_of_the_call();

// Sets up watching dicts, at import (there is nothing to set up before 3.12).
void start_keeping_costs();

}  // namespace binding
}  // namespace dorvanel
