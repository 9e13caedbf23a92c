#include "tools_core/mapf/configuration_search.h"

#include <algorithm>
#include <new>
#include <utility>

#include "tools_core/mapf/configuration_graph.h"
#include "tools_core/mapf/distance_table.h"
#include "tools_core/mapf/improvement.h"
#include "tools_core/mapf/random_source.h"
#include "tools_core/mapf/step_planner.h"

namespace dorvanel {
namespace mapf {
namespace {

// While improving, the chance per step of going back to the start is one in this.
constexpr uint32_t kRestartOdds = 32;
// A first search's budget of configurations: so many per step of the longest
// robot's shortest time, and at least the first.
constexpr size_t kFirstBudget = 1024;
constexpr size_t kBudgetPerStep = 16;

// A node of a configuration's constraint tree: the first `depth` robots of the
// configuration's order are constrained, the last of them (place depth - 1)
// to `state`, the others as the parent says.
struct ConstraintNode {
    uint32_t parent;
    uint32_t depth;
    State state;
    uint32_t next;  // the next node waiting in the same configuration's queue
};

// The constraint nodes a configuration has yet to try, first in, first out.
struct ConstraintQueue {
    uint32_t head;
    uint32_t tail;
};

class Search {
public:
    // Gives up (SearchResult::gave_up) without a plan once it holds `budget`
    // configurations (0: never).
    Search(const Instance& instance, const SearchLimits& limits, uint64_t seed, size_t budget,
           grid::StopCheck::Poll poll, void* context);
    SearchResult run();

private:
    void add_start();
    // Tries the next constraint node of `node`'s tree (which must have one).
    void try_next_constraints(uint32_t node);
    void extend(uint32_t node, uint32_t constrained);
    void collect(uint32_t node, uint32_t constrained);
    void reach_known(uint32_t from, uint32_t known);
    void add_successor(uint32_t from, uint64_t hash);
    void write_order(uint32_t node, const uint32_t* before);
    uint64_t bound_of(const State* states) const;
    void begin_improving();
    uint32_t new_constraint(uint32_t parent, uint32_t depth, State state);
    void enqueue(uint32_t node, uint32_t constrained);
    std::vector<State> plan_to(uint32_t goal) const;

    const Instance& instance_;
    const SearchLimits& limits_;
    const size_t budget_;
    const grid::StopCheck::Poll poll_;
    void* const context_;
    grid::StopCheck stop_;
    // Each robot's shortest times, once improving.
    DistanceTable times_;
    const uint32_t robots_;
    RandomSource random_;
    // The robots in a fixed random order, which breaks ties of priority.
    std::vector<uint32_t> tie_order_;
    StepPlanner planner_;
    ConfigurationGraph graph_;
    Improvement improvement_;
    // Configurations still to expand, the last on top (several entries of one
    // configuration may wait here).
    std::vector<uint32_t> open_;
    std::vector<ConstraintQueue> queues_;  // per configuration
    std::vector<ConstraintNode> constraints_;
    std::vector<State> next_;
    std::vector<Constraint> fixed_;
    std::vector<uint32_t> reopened_;
    SearchResult result_;
};

uint64_t seed_of(RandomSource& source) {
    return source.next();
}

Search::Search(const Instance& instance, const SearchLimits& limits, uint64_t seed, size_t budget,
               grid::StopCheck::Poll poll, void* context)
    : instance_(instance),
      limits_(limits),
      budget_(budget),
      poll_(poll),
      context_(context),
      stop_(poll, context),
      robots_(instance.robots()),
      random_(seed),
      tie_order_(robots_),
      planner_(instance, seed_of(random_)),
      graph_(robots_),
      improvement_(graph_),
      next_(robots_) {
    for (uint32_t i = 0; i < robots_; ++i)
        tie_order_[i] = i;
    random_.shuffle(tie_order_.data(), robots_);
}

SearchResult Search::run() {
    add_start();
    if (graph_.node(0).bound == 0) {
        result_.plan = result_.first_plan = plan_to(0);
        result_.first_found = Clock::now();
        result_.exhausted = true;
    }
    while (!open_.empty() && result_.plan.empty()) {
        if (Clock::now() >= limits_.deadline)
            break;
        if (budget_ != 0 && !improvement_.has_plan() && graph_.size() >= budget_) {
            result_.gave_up = true;
            break;
        }
        const uint32_t node = open_.back();
        if ((improvement_.has_plan() && !improvement_.promising(node)) ||
            queues_[node].head == kNoNode) {
            open_.pop_back();
            continue;
        }
        try_next_constraints(node);
        // Improving, the search goes back to the start now and then: near the
        // goal the plans it finds differ little from the best one.
        if (improvement_.has_plan() && random_.below(kRestartOdds) == 0)
            open_.push_back(0);
    }
    if (result_.plan.empty() && !result_.gave_up) {
        result_.exhausted = open_.empty();
        if (improvement_.has_plan())
            result_.plan = plan_to(improvement_.best());
    }
    result_.configurations = graph_.size();
    return std::move(result_);
}

void Search::add_start() {
    std::vector<State> starts(robots_);
    for (uint32_t i = 0; i < robots_; ++i)
        starts[i] = instance_.start(i);
    graph_.add(starts.data(), graph_.hash(starts.data()), 0, bound_of(starts.data()), kNoNode);
    // Every robot starts with the lowest priority; the ties break at random.
    std::copy(tie_order_.begin(), tie_order_.end(), graph_.order_row(0));
    queues_.push_back(ConstraintQueue{kNoNode, kNoNode});
    enqueue(0, new_constraint(kNoNode, 0, kNoState));
    open_.push_back(0);
}

void Search::try_next_constraints(uint32_t node) {
    ConstraintQueue& queue = queues_[node];
    const uint32_t constrained = queue.head;
    queue.head = constraints_[constrained].next;
    if (queue.head == kNoNode)
        queue.tail = kNoNode;
    if (constraints_[constrained].depth < robots_)
        extend(node, constrained);
    collect(node, constrained);
    if (!planner_.plan(graph_.states(node), graph_.order(node), fixed_.data(), fixed_.size(),
                       next_.data(), stop_))
        return;
    const uint64_t hash = graph_.hash(next_.data());
    const uint32_t known = graph_.find(next_.data(), hash);
    if (known != kNoNode)
        reach_known(node, known);
    else
        add_successor(node, hash);
}

// Every next state of the robot at the node's place in the order, each a child
// of the constraint node, in random order.
void Search::extend(uint32_t node, uint32_t constrained) {
    const uint32_t depth = constraints_[constrained].depth;
    const uint32_t robot = graph_.order(node)[depth];
    State states[kMaxSuccessors];
    const int count = instance_.successors(graph_.states(node)[robot], states);
    random_.shuffle(states, uint32_t(count));
    for (int k = 0; k < count; ++k)
        enqueue(node, new_constraint(constrained, depth + 1, states[k]));
}

void Search::collect(uint32_t node, uint32_t constrained) {
    fixed_.clear();
    const uint32_t* order = graph_.order(node);
    for (uint32_t c = constrained; constraints_[c].depth > 0; c = constraints_[c].parent)
        fixed_.push_back(Constraint{order[constraints_[c].depth - 1], constraints_[c].state});
}

void Search::reach_known(uint32_t from, uint32_t known) {
    if (limits_.improve) {
        const uint32_t cost = step_cost(instance_, graph_.states(from), next_.data());
        graph_.connect(from, known, cost);
        if (improvement_.has_plan()) {
            reopened_.clear();
            improvement_.reached(from, known, cost, reopened_, stop_);
            open_.insert(open_.end(), reopened_.begin(), reopened_.end());
        }
    }
    // Back to the known configuration: the search goes on from there.
    open_.push_back(known);
}

void Search::add_successor(uint32_t from, uint64_t hash) {
    const uint64_t bound = bound_of(next_.data());
    const uint32_t cost = step_cost(instance_, graph_.states(from), next_.data());
    const uint32_t node =
        graph_.add(next_.data(), hash, graph_.node(from).cost + cost, bound, from);
    write_order(node, graph_.order(from));
    queues_.push_back(ConstraintQueue{kNoNode, kNoNode});
    enqueue(node, new_constraint(kNoNode, 0, kNoState));
    if (limits_.improve)
        graph_.connect(from, node, cost);
    open_.push_back(node);
    if (bound != 0)
        return;
    if (improvement_.has_plan()) {
        improvement_.offer(node);
        return;
    }
    result_.first_plan = plan_to(node);
    result_.first_found = Clock::now();
    if (limits_.improve)
        begin_improving();
    else
        result_.plan = result_.first_plan;
}

// A robot's priority grows with every step it is not at its goal and falls to
// the lowest when it arrives; so the robots away from their goals keep the
// order they had, ahead of those at their goals, which keep the tie order.
void Search::write_order(uint32_t node, const uint32_t* before) {
    const State* states = graph_.states(node);
    uint32_t* order = graph_.order_row(node);
    uint32_t k = 0;
    for (uint32_t p = 0; p < robots_; ++p)
        if (!instance_.at_goal(before[p], states[before[p]]))
            order[k++] = before[p];
    for (const uint32_t i : tie_order_)
        if (instance_.at_goal(i, states[i]))
            order[k++] = i;
}

uint64_t Search::bound_of(const State* states) const {
    uint64_t bound = 0;
    for (uint32_t i = 0; i < robots_; ++i)
        bound += times_.empty() ? instance_.guide(i, states[i]) : times_(i, states[i]);
    return bound;
}

// The bounds become the sums of shortest times, which no plan beats.
void Search::begin_improving() {
    instance_.fill_times(times_, limits_.threads, poll_, context_);
    for (uint32_t n = 0; n < graph_.size(); ++n)
        graph_.node(n).bound = bound_of(graph_.states(n));
    improvement_.begin(stop_);
}

uint32_t Search::new_constraint(uint32_t parent, uint32_t depth, State state) {
    if (constraints_.size() >= kNoNode - 1)
        throw std::bad_alloc();  // 32-bit indices: out of memory for this search
    constraints_.push_back(ConstraintNode{parent, depth, state, kNoNode});
    return uint32_t(constraints_.size() - 1);
}

void Search::enqueue(uint32_t node, uint32_t constrained) {
    ConstraintQueue& queue = queues_[node];
    if (queue.tail == kNoNode)
        queue.head = constrained;
    else
        constraints_[queue.tail].next = constrained;
    queue.tail = constrained;
}

std::vector<State> Search::plan_to(uint32_t goal) const {
    std::vector<uint32_t> path;
    for (uint32_t n = goal; n != kNoNode; n = graph_.node(n).parent)
        path.push_back(n);
    std::vector<State> plan;
    plan.reserve(path.size() * robots_);
    for (auto n = path.rbegin(); n != path.rend(); ++n)
        plan.insert(plan.end(), graph_.states(*n), graph_.states(*n) + robots_);
    return plan;
}

}  // namespace

SearchResult search_configurations(const Instance& instance, const SearchLimits& limits,
                                   grid::StopCheck::Poll poll, void* context) {
    // How long a search takes to its first plan varies widely with its random
    // choices: most are quick, a few wander for long. So a search that has
    // met many configurations without a plan gives way to a fresh one with
    // another seed and twice the budget, the first budget some times the
    // longest robot's shortest time. The budgets grow without end, so some
    // search runs as long as it needs: the search stays complete.
    RandomSource seeds(limits.seed);
    uint64_t seed = limits.seed;
    size_t budget = std::max<size_t>(kFirstBudget, kBudgetPerStep * instance.longest_time());
    size_t configurations = 0;
    for (;;) {
        SearchResult result = Search(instance, limits, seed, budget, poll, context).run();
        configurations += result.configurations;
        if (!result.gave_up) {
            result.configurations = configurations;
            return result;
        }
        seed = seeds.next();
        budget *= 2;
    }
}

}  // namespace mapf
}  // namespace dorvanel
