#include "binding/kept_costs.h"

#include <utility>

#include "binding/casters.h"
#include "binding/search_session.h"

namespace dorvanel {
namespace binding {

std::shared_ptr<const OutEdgeCosts> ConvertedCosts::layout_for(const Workspace& workspace) {
    const uint64_t now = floor_revision();
    if (layout_ == nullptr || laid_out_for_ != &workspace || laid_out_at_ != now) {
        layout_ = std::make_shared<const OutEdgeCosts>(workspace.graph, list_, &check_signals);
        laid_out_for_ = &workspace;
        laid_out_at_ = now;
    }
    return layout_;
}

namespace {

// The dict whose conversion is kept, or is being read to be kept; borrowed
// (watched, or alive for the call that reads it).
PyObject* kept_dict = nullptr;
std::shared_ptr<ConvertedCosts> kept;
// Whether `kept` stays after the call that read it.
bool kept_beyond_the_call = false;

// Assignments to Edge endpoints so far, and their count when the kept dict's
// reading began.
uint64_t edges_assigned = 0;
uint64_t kept_edges_assigned = 0;
// Reads begun so far: a read is kept only if no other began meanwhile (a
// signal handler's call may change the dict, then read and watch it again).
uint64_t reads_begun = 0;

// Drops what was kept, and stops watching its dict.
void forget();

#if PY_VERSION_HEX >= 0x030C0000

int watcher = -1;  // none free: nothing is kept

// Any event of the watched dict (an item added, replaced or deleted, the dict
// cleared, refilled by a copy, or freed) means a new read might differ.
int on_dict_event(PyDict_WatchEvent, PyObject* dict, PyObject*, PyObject*) {
    if (dict == kept_dict)
        forget();
    return 0;
}

bool can_keep() {
    return watcher >= 0;
}

bool watch(PyObject* dict) {
    if (PyDict_Watch(watcher, dict) == 0)
        return true;
    PyErr_Clear();
    return false;
}

void unwatch(PyObject* dict) {
    (void)PyDict_Unwatch(watcher, dict);  // cannot fail: the watcher and the dict are valid
}

bool unchanged_since_read(PyObject*) {
    return true;  // a change would have ended the watch
}

bool may_keep_beyond_the_call(const CostDictRead& how) {
    return how.exact_values;
}

#else

bool can_keep() {
    return true;
}

// The dict's version tag: a dict gets a new one, unique in the process,
// whenever it is made or changed, so an equal tag on the same dict means
// nothing in it changed.
uint64_t kept_version = 0;

uint64_t version_of(PyObject* dict) {
    return reinterpret_cast<PyDictObject*>(dict)->ma_version_tag;
}

bool watch(PyObject* dict) {
    kept_version = version_of(dict);
    return true;
}

void unwatch(PyObject*) {}

bool unchanged_since_read(PyObject* dict) {
    return version_of(dict) == kept_version;
}

bool may_keep_beyond_the_call(const CostDictRead&) {
    return false;  // nothing would tell when the dict dies
}

#endif

void forget() {
    if (kept_dict != nullptr) {
        unwatch(kept_dict);
        kept_dict = nullptr;
    }
    kept.reset();
    kept_beyond_the_call = false;
}

// Watches `dict` from now on, in place of what was kept; returns the read's
// number.
uint64_t begin_reading(PyObject* dict) {
    forget();
    if (watch(dict))
        kept_dict = dict;
    kept_edges_assigned = edges_assigned;
    return ++reads_begun;
}

std::shared_ptr<ConvertedCosts> kept_conversion_of(PyObject* dict) {
    if (dict != kept_dict || kept == nullptr || edges_assigned != kept_edges_assigned ||
        !unchanged_since_read(dict))
        return nullptr;
    return kept;
}

}  // namespace

bool load_cost_dict(PyObject* obj, bool convert, CostDict& out) {
    if (!PyDict_Check(obj))
        return false;
    if (std::shared_ptr<ConvertedCosts> reused = kept_conversion_of(obj)) {
        // A read would have looked for pending signals.
        if (static_cast<size_t>(PyDict_GET_SIZE(obj)) >= kCheckEvery)
            check_signals();
        if (!convert && reused->needs_converting_pass())
            return false;
        out.costs = std::move(reused);
        return true;
    }
    const uint64_t read = can_keep() ? begin_reading(obj) : 0;
    EdgeCosts list;
    CostDictRead how;
    if (!load_edge_costs(obj, convert, list, how))
        return false;
    out.costs = std::make_shared<ConvertedCosts>(std::move(list), how.needs_converting_pass);
    // Kept unless a conversion hook ran (its next answer may differ), the
    // dict changed while it was read (the watch ended) or another read began
    // meanwhile (a signal handler's call). An Edge key assigned meanwhile, or
    // before 3.12 any change of the dict, is seen when it would be reused.
    if (read != 0 && read == reads_begun && how.without_hooks && kept_dict == obj) {
        kept = out.costs;
        kept_beyond_the_call = may_keep_beyond_the_call(how);
    }
    return true;
}

void note_edge_assigned() {
    ++edges_assigned;
}

void forget_costs_of_the_call() {
    if (kept_dict != nullptr && !kept_beyond_the_call)
        forget();
}

void start_keeping_costs() {
#if PY_VERSION_HEX >= 0x030C0000
    if (watcher >= 0)
        return;
    watcher = PyDict_AddWatcher(&on_dict_event);
    if (watcher < 0)
        PyErr_Clear();  // every watcher taken: calls read their dicts afresh
#endif
}

}  // namespace binding
}  // namespace dorvanel
