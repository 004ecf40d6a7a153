// QAOA clients without the runner package: one-hot group extraction, timing
// from the runner's report, copies of clients and their accessors, and the
// refusal of a run without a runner.

#include "client/qaoa/qaoa_client.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "constraint/encoding.hpp"
#include "constraint/inequality.hpp"

namespace libtarro::client {
namespace {

using BPoly = Poly<Binary, double>;

// Builds a polynomial from (indices, coefficient) pairs: {{{0}, 2}, {{1}, 2}} is 2*x0 + 2*x1.
BPoly Sum(std::initializer_list<std::pair<std::vector<Index>, double>> terms) {
    BPoly p;
    for (auto const& [idx, c] : terms) p.AddTerm(Binary(idx.begin(), idx.end()), c);
    return p;
}

// The plain sum of the given variables plus a constant: Vars({0, 1}, 3) is x0 + x1 + 3.
BPoly Vars(std::initializer_list<Index> indices, double constant = 0.0) {
    BPoly p;
    for (Index i : indices) p.AddTerm(Binary{i}, 1.0);
    p += constant;
    return p;
}

// Sorts inside each group only, so the comparison ignores the order of indices but still checks
// that the groups follow the term order. The argument is a copy.
std::vector<std::vector<std::uint32_t>> Sorted(GroupList groups) {
    for (auto& g : groups) std::sort(g.begin(), g.end());
    return groups;
}

// A constant on the left is allowed: x0 + x1 + 3 = 4 amounts to x0 + x1 = 1 and gives a group. In
// contrast, 2*x0 + 2*x1 = 2 stays a constraint although dividing by 2 would make it one-hot, and
// so do an inequality and a sum equal to 2.
TEST(QaoaOneHot, GroupsAreDisjointOneHotEqualities) {
    using Terms = std::vector<ConstraintTerm<Binary, double, double>>;
    auto eq = [](BPoly p, double v) { return constraint::EqualTo(p, v, ""); };
    struct Case {
        char const* name;
        Terms terms;
        GroupList groups;
        std::size_t remaining;
    } const cases[] = {
        {"two groups",
         {{eq(Vars({0, 1, 2}), 1), 1.0}, {eq(Vars({3, 4}), 1), 1.0}},
         {{0, 1, 2}, {3, 4}},
         0},
        {"overlap stays a constraint",
         {{eq(Vars({0, 1}), 1), 1.0}, {eq(Vars({1, 2}), 1), 2.0}, {eq(Vars({3, 4}), 1), 1.0}},
         {{0, 1}, {3, 4}},
         1},
        {"coefficients not one", {{eq(Sum({{{0}, 2}, {{1}, 2}}), 2), 1.0}}, {}, 1},
        {"constant on the left", {{eq(Vars({0, 1}, 3), 4), 1.0}}, {{0, 1}}, 0},
        {"not one-hot",
         {{constraint::LessEqual(Vars({0, 1}), 1.0, "", range_poly::UnaryEncoding{}), 1.0},
          {eq(Vars({0, 1}), 2), 1.0}},
         {},
         2},
        {"empty", {}, {}, 0},
    };
    for (auto const& c : cases) {
        auto const out = ExtractOneHotGroups(c.terms);
        EXPECT_EQ(Sorted(out.group_list), c.groups) << c.name;
        EXPECT_EQ(out.remaining.size(), c.remaining) << c.name;
    }
    // The remaining term keeps its weight.
    auto const out = ExtractOneHotGroups(cases[1].terms);
    // In the overlap case only the middle term weighs 2, so this also shows which of the three was
    // left over.
    EXPECT_EQ(out.remaining.at(0).second, 2.0);
}

TEST(QaoaTiming, SumsTheTuneAndMeasurePhases) {
    // One report holds the entries of both devices, so a client that read the other's figures
    // would fail. The numbers are exact in binary, which permits EXPECT_EQ on doubles.
    std::unordered_map<std::string, double> report{{"tune_total_time", 3},
                                                   {"tune_machine_running_time", 1},
                                                   {"tune_classical_opt_time", 1.5},
                                                   {"measure_total_time", 0.5},
                                                   {"measure_machine_running_time", 0.25},
                                                   {"tune_qulacs_running_time", 2},
                                                   {"measure_qulacs_running_time", 0.5}};
    auto const q = QiskitClient::MakeTiming(report);
    EXPECT_EQ(q.total_time, 3.5);
    EXPECT_EQ(q.machine_running_time, 1.25);
    EXPECT_EQ(q.classical_optimization_time, 1.5);
    // The classical 1.5 plus the machine time 1 + 0.25.
    EXPECT_EQ(q.execution_time, 2.75);
    auto const u = QulacsClient::MakeTiming(report);
    EXPECT_EQ(u.qulacs_running_time, 2.5);
    // The classical 1.5 plus the qulacs time 2 + 0.5.
    EXPECT_EQ(u.execution_time, 4.0);
    // Missing keys count as 0.
    auto const partial =
        QiskitClient::MakeTiming({{"tune_total_time", 2.0}, {"measure_total_time", 0.5}});
    EXPECT_EQ(partial.total_time, 2.5);
    // The total alone does not count as execution time, which is built from the classical and
    // running entries, both absent here.
    EXPECT_EQ(partial.execution_time, 0.0);
    ClientResult<QiskitClient, std::nullptr_t> result;
    result.timing.execution_time = 0.0125;
    // 0.0125 s are 12.5 ms, and the integer accessor cuts the half off instead of rounding.
    EXPECT_EQ(result.annealing_time_ms(), 12);
    EXPECT_DOUBLE_EQ(result.timing(), 12.5);
}

// The accessors are tied to a client object, so a copy has to read and write its own fields, not
// those of its source.
TEST(QaoaClient, CopiesBindTheirOwnAccessors) {
    QiskitClient source;
    EXPECT_FALSE(source.token.get().has_value());
    EXPECT_EQ(source.device.get(), "CPU");
    EXPECT_THROW(source.parameters.shots.set(0), std::invalid_argument);
    EXPECT_THROW(source.parameters.reps.set(-1), std::invalid_argument);
    // The refused value above has left the default in place.
    EXPECT_EQ(source.parameters.shots.get(), 1024);
    source.parameters.reps.set(4);
    source.backend.set("");
    QiskitClient copy(source);
    copy.parameters.shots.set(5);
    copy.device.set("GPU");
    EXPECT_EQ(source.parameters.shots.get(), 1024);
    EXPECT_EQ(source.device.get(), "CPU");
    EXPECT_EQ(copy.parameters.reps.get(), 4);
    EXPECT_EQ(copy.backend.get(), std::optional<std::string>(""));

    QulacsClient qulacs;
    EXPECT_THROW(qulacs.parameters.shots.set(0), std::invalid_argument);
    // The largest 64-bit value, which would not survive a detour through a signed or narrower
    // type.
    qulacs.parameters.shots.set(~std::uint64_t{0});
    QulacsClient qcopy;
    // Covers assignment to an existing client, where the Qiskit part above uses the copy
    // constructor.
    qcopy = qulacs;
    qcopy.parameters.reps.set(2);
    EXPECT_EQ(qcopy.parameters.shots.get(), ~std::uint64_t{0});
    EXPECT_EQ(qulacs.parameters.reps.get(), 10);
}

// The problem dict is built before the runner is tested, so even this refusal needs a running
// interpreter.
TEST(QaoaBridge, RefusesARunWithoutRunner) {
    Poly<Ising, double> p;
    p.AddTerm(Ising{0}, 1.0);
    try {
        RunQaoa(PyRef(), "COBYLA", p, GroupList{});
        // Reached only when nothing was thrown. The try block is used in place of EXPECT_THROW so
        // that the message can be compared too.
        ADD_FAILURE();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "client object must be initialized.");
    }
}

}  // namespace
}  // namespace libtarro::client
