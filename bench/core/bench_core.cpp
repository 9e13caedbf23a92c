// The search core alone, timed in C++: dorvanel::get_path_gbrs on a native
// Workspace with the native list of edge costs that argument conversion
// produces, laid out beside the out-edges once before timing, as a call that
// reuses its cost dict finds them (no Python, no conversion; the layout's
// time is printed apart), beside the compact CSR implementation of the same
// rules in csr_yardstick.h, whose graph and costs are also built before
// timing. Both must return the same cost, bit for bit, and the same path.
//
//   bench_core [--repeats N] [--only ours|yardstick] [--clock cpu|wall] SIZE...
//
// Each SIZE n runs the corner query on Workspace(n, n, 0.6): start (0, 0),
// heading (0, 1), unit costs, rotation penalty 1, goal the edge from
// (n-2, n-1) into (n-1, n-1). One line of JSON per size goes to stdout.
// --only runs one side (for profiling it alone; no comparison then).
// --clock: the process's CPU time (the default; steadier on a shared machine)
// or elapsed wall time.

#include <sys/resource.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "algorithms/edge_costs.h"
#include "algorithms/gbrs.h"
#include "algorithms/node_pool.h"
#include "algorithms/out_edge_costs.h"
#include "containers/flat_set.h"
#include "csr_yardstick.h"
#include "workspace/workspace.h"

namespace {

bool use_cpu_clock = true;

// Milliseconds on the chosen clock.
double now_ms() {
    if (use_cpu_clock) {
        timespec ts;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
    }
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ms_since(double t0) {
    return now_ms() - t0;
}

long minor_faults() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

int default_repeats(int n) {
    return n >= 1000 ? 5 : n >= 300 ? 15 : 31;
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = 0;
    std::string only;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeats") == 0 && i + 1 < argc) {
            repeats = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--clock") == 0 && i + 1 < argc) {
            use_cpu_clock = std::strcmp(argv[++i], "wall") != 0;
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            sizes.push_back(std::atoi(argv[i]));
        }
    }
    if (sizes.empty())
        sizes = {300, 1000};
    const bool run_ours = only.empty() || only == "ours";
    const bool run_yard = only.empty() || only == "yardstick";

    using namespace dorvanel;
    for (const int n : sizes) {
        const int reps = repeats > 0 ? repeats : default_repeats(n);

        double t0 = now_ms();
        const Workspace w(n, n, 0.6);
        const double build_ms = ms_since(t0);

        t0 = now_ms();
        EdgeCosts cost;
        cost.reserve(w.graph.edges.size());
        for (const Edge& e : w.graph.edges)
            cost.push_back(e, 1.0);
        const double cost_ms = ms_since(t0);

        t0 = now_ms();
        const OutEdgeCosts layout(w.graph, cost);
        const double layout_ms = ms_since(t0);

        const Vertex vs = w.get_inv_cord(Vector2d(0, 0));
        const Edge goal(w.get_inv_cord(Vector2d(n - 2, n - 1)),
                        w.get_inv_cord(Vector2d(n - 1, n - 1)));
        FlatSet<Edge> ends;
        ends.insert(goal);
        const Vector2d init(0, 1);
        const double penalty = 1.0;

        NodePool pool;
        PathInfo ours;
        std::vector<double> ours_ms;
        std::vector<double> ours_faults;
        if (run_ours) {
            ours = get_path_gbrs(w, init, vs, ends, layout, penalty, pool);  // grows the pool
            for (int r = 0; r < reps; ++r) {
                const long f0 = minor_faults();
                t0 = now_ms();
                PathInfo p = get_path_gbrs(w, init, vs, ends, layout, penalty, pool);
                ours_ms.push_back(ms_since(t0));
                ours_faults.push_back(static_cast<double>(minor_faults() - f0));
                if (p.path.size() != ours.path.size())
                    return 3;
            }
        }

        yardstick::Result yard;
        std::vector<double> yard_ms;
        std::vector<double> yard_faults;
        double csr_ms = 0.0;
        if (run_yard) {
            t0 = now_ms();
            const yardstick::Csr g = yardstick::Csr::from(w, cost);
            csr_ms = ms_since(t0);
            yardstick::Search search(g);
            yard = search.run(vs.id, init.x, init.y, goal.endPointX.id, goal.endPointY.id, penalty);
            for (int r = 0; r < reps; ++r) {
                const long f0 = minor_faults();
                t0 = now_ms();
                yardstick::Result y = search.run(vs.id, init.x, init.y, goal.endPointX.id,
                                                 goal.endPointY.id, penalty);
                yard_ms.push_back(ms_since(t0));
                yard_faults.push_back(static_cast<double>(minor_faults() - f0));
                if (y.path.size() != yard.path.size())
                    return 3;
            }
        }

        bool same = true;
        if (run_ours && run_yard) {
            same = std::memcmp(&ours.cost, &yard.cost, sizeof(double)) == 0 &&
                   ours.path.size() == yard.path.size();
            for (size_t i = 0; same && i < ours.path.size(); ++i) {
                same = ours.path[i].endPointX.id == yard.path[i].first &&
                       ours.path[i].endPointY.id == yard.path[i].second;
            }
            if (!same) {
                std::fprintf(stderr,
                             "bench_core: n=%d: results differ: ours cost %.17g (%zu edges), "
                             "yardstick cost %.17g (%zu edges)\n",
                             n, ours.cost, ours.path.size(), yard.cost, yard.path.size());
            }
        }

        const double ours_med = run_ours ? median(ours_ms) : 0.0;
        const double yard_med = run_yard ? median(yard_ms) : 0.0;
        const double states = static_cast<double>(yard.generated);
        std::printf(
            "{\"n\": %d, \"edges\": %zu, \"repeats\": %d, \"build_ms\": %.3f, \"cost_map_ms\": "
            "%.3f, \"layout_ms\": %.3f, "
            "\"csr_ms\": %.3f, \"ours_ms\": %.4f, \"ours_min_ms\": %.4f, \"yardstick_ms\": %.4f, "
            "\"yardstick_min_ms\": %.4f, \"generated\": %.0f, \"ours_ns_per_state\": %.2f, "
            "\"yardstick_ns_per_state\": %.2f, \"ours_faults\": %.0f, \"yardstick_faults\": %.0f, "
            "\"cost\": %.17g, \"path_edges\": %zu, \"same\": %s}\n",
            n, w.graph.edges.size(), reps, build_ms, cost_ms, layout_ms, csr_ms, ours_med,
            run_ours ? *std::min_element(ours_ms.begin(), ours_ms.end()) : 0.0, yard_med,
            run_yard ? *std::min_element(yard_ms.begin(), yard_ms.end()) : 0.0, states,
            states > 0 ? ours_med * 1e6 / states : 0.0, states > 0 ? yard_med * 1e6 / states : 0.0,
            run_ours ? median(ours_faults) : 0.0, run_yard ? median(yard_faults) : 0.0,
            run_ours ? ours.cost : yard.cost, run_ours ? ours.path.size() : yard.path.size(),
            same ? "true" : "false");
        std::fflush(stdout);
        if (!same)
            return 2;
    }
    return 0;
}
