#include "tools_core/mapf/turning_drive.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace dorvanel {
namespace mapf {
namespace {

// A robot's visit to a cell on its plan, and the visit to the same cell just
// before it, of any robot.
struct Visit {
    CellIndex cell;
    uint32_t before_robot;  // kNoRobot for the cell's first visit
    uint32_t before_visit;  // the number of that visit along that robot's visits
};

class Driver {
public:
    Driver(const Instance& turning, const std::vector<State>& plan);
    std::vector<State> drive();

private:
    // A robot's move this step.
    enum class Move : uint8_t { forward, stays, follows, deciding };

    // Decides each robot's move and turn from the states at the start of
    // the step; returns whether any robot turns.
    bool decide();
    // Settles the robots that follow another: each moves if the one it
    // follows does, and a ring moves at once if it has three robots or more.
    void settle_followers();
    void settle_chain(uint32_t robot);
    int heading_towards(CellIndex from, CellIndex to) const;
    bool done(uint32_t robot) const { return at_[robot] + 1 == visits_[robot].size(); }
    bool all_done() const;
    void write_row(std::vector<State>& rows) const;

    const Instance& turning_;
    const uint32_t robots_;
    std::vector<std::vector<Visit>> visits_;  // per robot, in the plan's order
    std::vector<uint32_t> at_;                // per robot, its current visit
    std::vector<int> heading_;
    std::vector<Move> move_;
    std::vector<uint32_t> leader_;  // per robot that follows: the robot it follows
    std::vector<uint32_t> chain_;
};

Driver::Driver(const Instance& turning, const std::vector<State>& plan)
    : turning_(turning),
      robots_(turning.robots()),
      visits_(robots_),
      at_(robots_, 0),
      heading_(robots_),
      move_(robots_),
      leader_(robots_, kNoRobot) {
    std::vector<uint32_t> last_robot(turning.floor().cells(), kNoRobot);
    std::vector<uint32_t> last_visit(turning.floor().cells(), 0);
    const size_t rows = robots_ == 0 ? 0 : plan.size() / robots_;
    for (size_t t = 0; t < rows; ++t) {
        for (uint32_t r = 0; r < robots_; ++r) {
            const CellIndex cell = plan[t * robots_ + r];
            if (t > 0 && cell == plan[(t - 1) * robots_ + r])
                continue;
            visits_[r].push_back(Visit{cell, last_robot[cell], last_visit[cell]});
            last_robot[cell] = r;
            last_visit[cell] = uint32_t(visits_[r].size() - 1);
        }
    }
    for (uint32_t r = 0; r < robots_; ++r)
        heading_[r] = turning.heading_of(turning.start(r));
}

std::vector<State> Driver::drive() {
    std::vector<State> rows;
    write_row(rows);
    while (!all_done()) {
        const bool turned = decide();
        settle_followers();
        bool moved = false;
        for (uint32_t r = 0; r < robots_; ++r) {
            if (move_[r] == Move::forward) {
                ++at_[r];
                moved = true;
            }
        }
        // Each step some robot turns or moves: the earliest move of the plan
        // not yet made waits on none.
        if (!turned && !moved)
            throw std::logic_error("robots driving a plan without turns are stuck");
        write_row(rows);
    }
    return rows;
}

bool Driver::all_done() const {
    for (uint32_t r = 0; r < robots_; ++r)
        if (!done(r))
            return false;
    return true;
}

bool Driver::decide() {
    bool turned = false;
    for (uint32_t r = 0; r < robots_; ++r) {
        move_[r] = Move::stays;
        if (done(r))
            continue;
        const CellIndex here = visits_[r][at_[r]].cell;
        const Visit& next = visits_[r][at_[r] + 1];
        const int way = heading_towards(here, next.cell);
        if (heading_[r] != way) {
            // A quarter turn towards it: counter-clockwise only when that is
            // the one quarter needed.
            const int quarter = ((way - heading_[r]) & 3) == 3 ? 3 : 1;
            heading_[r] = (heading_[r] + quarter) & 3;
            turned = true;
        } else if (next.before_robot == kNoRobot || at_[next.before_robot] > next.before_visit) {
            move_[r] = Move::forward;  // the robot before it has left the cell
        } else if (at_[next.before_robot] == next.before_visit) {
            move_[r] = Move::follows;  // it is in the cell now
            leader_[r] = next.before_robot;
        }
    }
    return turned;
}

void Driver::settle_followers() {
    for (uint32_t r = 0; r < robots_; ++r)
        if (move_[r] == Move::follows)
            settle_chain(r);
}

// Walks from `robot` along the robots each follows to one whose move is
// settled, or round a ring, then settles the walk backwards.
void Driver::settle_chain(uint32_t robot) {
    chain_.clear();
    uint32_t r = robot;
    while (move_[r] == Move::follows) {
        move_[r] = Move::deciding;
        chain_.push_back(r);
        r = leader_[r];
    }
    size_t settled = chain_.size();
    Move move = move_[r];
    if (move == Move::deciding) {
        // A ring: the chain from `r` on.
        const size_t ring = size_t(std::find(chain_.begin(), chain_.end(), r) - chain_.begin());
        move = chain_.size() - ring >= 3 ? Move::forward : Move::stays;
        settled = ring;
        for (size_t k = ring; k < chain_.size(); ++k)
            move_[chain_[k]] = move;
    }
    while (settled > 0)
        move_[chain_[--settled]] = move;
}

int Driver::heading_towards(CellIndex from, CellIndex to) const {
    int k = 0;
    while (turning_.floor().step(from, k) != to)
        ++k;
    return k;
}

void Driver::write_row(std::vector<State>& rows) const {
    for (uint32_t r = 0; r < robots_; ++r)
        rows.push_back(visits_[r][at_[r]].cell * 4 + State(heading_[r]));
}

}  // namespace

std::vector<State> drive_with_turns(const Instance& turning, const std::vector<State>& plan) {
    return Driver(turning, plan).drive();
}

}  // namespace mapf
}  // namespace dorvanel
