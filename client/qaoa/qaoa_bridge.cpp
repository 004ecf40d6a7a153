// The runner bridge of the QAOA clients: problem dictionaries, the `run` call,
// reading the samples back, the package version and the one-hot groups.

#include "client/python/python_interpreter.hpp"
#include "client/qaoa/qaoa_python.hpp"

#include <cmath>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace libtarro::client {

namespace py = pybind11;

// Moves the object's own reference into the shared pointer: release() gives it up without a
// decrement, so the one Py_DECREF in the deleter balances it. A shared_ptr built with a deleter
// runs it for a null pointer too, hence the null test there.
PyRef MakePyRef(py::object object) {
    return PyRef(object.release().ptr(), [](PyObject* p) {
        // Clients can outlive the interpreter (static objects of a native
        // host); then there is nothing left to release.
        if (p == nullptr || !Py_IsInitialized()) return;
        // The last copy may go away on a thread that does not hold the lock, and the decrement can
        // run Python destructors.
        py::gil_scoped_acquire gil;
        Py_DECREF(p);
    });
}

// The handle is borrowed and leaves the count alone, so it is valid only while some PyRef keeps
// the object. An empty ref gives a null handle.
py::handle Handle(PyRef const& ref) { return py::handle(ref.get()); }

namespace {

template <class C>
py::object Number(C c) {
    if constexpr (std::is_same_v<C, int>) {
        return py::int_(c);
    } else {
        return py::float_(c);
    }
}

// Each monomial becomes a tuple of its indices: 3*s0*s2 - s1 + 5 gives {(0, 2): 3, (1,): -1}.
template <class C>
py::dict ProblemDict(Poly<Ising, C> const& poly) {
    py::dict problem;
    for (auto const& [m, c] : poly) {
        // The empty monomial is the constant, which the runner is not given. The energies are
        // evaluated on the caller's polynomial, not on this dict.
        if (m.empty()) continue;
        py::tuple key(m.size());
        for (std::size_t k = 0; k < m.size(); ++k) key[k] = py::int_(m[k]);
        problem[key] = Number(c);
    }
    return problem;
}

// Reads the cells as a packed upper triangle, row by row. For n = 3 the order is (0,0), (0,1),
// (0,2), (1,1), (1,2), (2,2).
template <class C>
py::dict ProblemDict(IsingMatrix<C> const& matrix) {
    py::dict problem;
    std::size_t const n = matrix.size();
    C const* cell = matrix.data();
    for (std::size_t i = 0; i < n; ++i) {
        // The pointer advances in the loop header, so that a cell skipped by continue still moves
        // it on and the indices stay in step.
        for (std::size_t j = i; j < n; ++j, ++cell) {
            C const v = *cell;
            // Integers are dropped only when exactly 0, floating values up to 1e-10 in magnitude:
            // 5e-11 is not sent, 2e-10 is.
            bool const zero = std::is_same_v<C, int> ? v == 0 : std::fabs(double(v)) <= 1e-10;
            if (zero) continue;
            // A diagonal cell is the linear term of its variable and gets the one-index key (i,),
            // not (i, i).
            py::tuple key = j == i ? py::make_tuple(i) : py::make_tuple(i, j);
            problem[key] = Number(v);
        }
    }
    return problem;
}

// A list is borrowed as it is, without a copy; another iterable, such as a tuple, is copied into a
// new list. An object that cannot be iterated raises the Python error.
py::list AsList(py::handle h) {
    if (py::isinstance<py::list>(h)) return py::reinterpret_borrow<py::list>(h);
    return py::list(py::reinterpret_borrow<py::object>(h));
}

struct Sample {
    std::vector<int> values;
    std::uint64_t count;
};

/// Calls `run` and reads its answer: the samples in order and the timings.
std::pair<std::vector<Sample>, std::unordered_map<std::string, double>> Run(
    PyRef const& runner, py::dict problem, GroupList const& groups) {
    // The handle of an empty runner is null, so this test has to come before the attribute lookup
    // below.
    if (!runner) throw std::runtime_error("client object must be initialized.");
    py::list group_list;
    for (auto const& g : groups) {
        py::list inner;
        for (auto i : g) inner.append(py::int_(i));
        group_list.append(inner);
    }
    using namespace py::literals;
    // The answer is read as a sequence of two: the (values, count) pairs at index 0 and the
    // timings at index 1.
    py::object answer =
        Handle(runner).attr("run")(problem, py::none(), "parameters"_a = py::none(),
                                   "group_list"_a = group_list, "init_ones"_a = py::none());
    py::list items = AsList(answer);
    py::list counts = AsList(items[0]);
    std::vector<Sample> samples;
    samples.reserve(counts.size());
    for (py::handle entry : counts) {
        py::list pair = AsList(entry);
        py::object values = pair[0];
        // Strings and bytes are sequences in Python as well, so they are refused here with a
        // message that names the expected form.
        if (py::isinstance<py::str>(values) || py::isinstance<py::bytes>(values)) {
            throw py::type_error("the values of a sample must be a sequence of integers");
        }
        Sample s;
        s.values = values.cast<std::vector<int>>();
        // Goes through Python's int conversion, so an integer type of another library is accepted,
        // and a float is cut to its whole part.
        py::object count = py::int_(pair[1]);
        // The sign is tested on a signed value before the unsigned cast. A count above 2^63 - 1
        // already fails in the signed cast, which throws.
        if (count.cast<long long>() < 0) {
            throw py::cast_error("the count of a sample must not be negative");
        }
        s.count = count.cast<std::uint64_t>();
        samples.push_back(std::move(s));
    }
    py::object timing_object = items[1];
    py::dict timing_dict = py::isinstance<py::dict>(timing_object)
                               ? py::reinterpret_borrow<py::dict>(timing_object)
                               : py::dict(timing_object);
    std::unordered_map<std::string, double> timing;
    for (auto const& [key, value] : timing_dict) {
        timing[key.cast<std::string>()] = value.cast<double>();
    }
    return {std::move(samples), std::move(timing)};
}

// Shared by the four RunQaoa overloads; `energy` maps one sample's spins to its energy on the
// problem the caller holds.
template <class E, class Problem, class Energy>
QaoaRunResult<E> RunAndRead(PyRef const& runner, py::dict problem, GroupList const& groups,
                            Energy energy) {
    auto [samples, timing] = Run(runner, std::move(problem), groups);
    QaoaRunResult<E> result;
    result.solutions.reserve(samples.size());
    for (auto& s : samples) {
        ClientSolution<E> solution;
        // Must come before the move in the next statement, which empties s.values.
        solution.energy = energy(s.values);
        solution.values = std::move(s.values);
        solution.frequency = s.count;
        result.solutions.push_back(std::move(solution));
    }
    result.timing = std::move(timing);
    return result;
}

}  // namespace

QaoaRunResult<double> RunQaoa(PyRef const& runner, std::string const& optimizer,
                              Poly<Ising, double> const& poly, GroupList const& groups) {
    return RunAndRead<double, Poly<Ising, double>>(
        runner, ProblemDict(poly), groups,
        [&](std::vector<int> const& v) { return poly.Evaluate(v); });
}

QaoaRunResult<int> RunQaoa(PyRef const& runner, std::string const& optimizer,
                           Poly<Ising, int> const& poly, GroupList const& groups) {
    return RunAndRead<int, Poly<Ising, int>>(
        runner, ProblemDict(poly), groups,
        [&](std::vector<int> const& v) { return poly.Evaluate(v); });
}

// The matrix has no cell for a constant, so it comes separately and is added to each sample's
// energy; the runner does not see it. No groups are sent for a matrix.
QaoaRunResult<double> RunQaoa(PyRef const& runner, std::string const& optimizer,
                              IsingMatrix<double> const& matrix, double constant) {
    return RunAndRead<double, IsingMatrix<double>>(
        runner, ProblemDict(matrix), GroupList{},
        [&](std::vector<int> const& v) { return matrix.Evaluate(v) + constant; });
}

QaoaRunResult<int> RunQaoa(PyRef const& runner, std::string const& optimizer,
                           IsingMatrix<int> const& matrix, int constant) {
    return RunAndRead<int, IsingMatrix<int>>(
        runner, ProblemDict(matrix), GroupList{},
        [&](std::vector<int> const& v) { return matrix.Evaluate(v) + constant; });
}

std::string GetQaoaPackageVersion() {
    // This function takes the lock itself, whereas RunQaoa relies on its caller to hold it.
    py::gil_scoped_acquire gil;
    return py::module_::import("kestrin_qaoa").attr("__version__").cast<std::string>();
}

// Greedy in term order. With one-hot sets {0,1}, {1,2}, {2,5}, the second shares 1 with the first
// and is left over; its indices are not marked as used, so the third still becomes a group.
template <class CC, class M>
OneHotExtraction<CC, M> ExtractOneHotGroups(
    std::vector<ConstraintTerm<Binary, CC, M>> const& terms) {
    OneHotExtraction<CC, M> out;
    std::unordered_set<std::uint32_t> used;
    for (auto const& term : terms) {
        // The caller's penalty cache may be filled here, as the one-hot test
        // builds the penalty of an equality.
        auto& constraint = const_cast<Constraint<Binary, CC>&>(term.first);
        std::optional<std::vector<std::int32_t>> indices = constraint.GetOneHotIndices();
        bool overlaps = false;
        if (indices) {
            for (auto i : *indices) overlaps = overlaps || used.count(std::uint32_t(i)) > 0;
        }
        if (!indices || overlaps) {
            out.remaining.push_back(term);
            continue;
        }
        std::vector<std::uint32_t> group;
        group.reserve(indices->size());
        for (auto i : *indices) {
            used.insert(std::uint32_t(i));
            group.push_back(std::uint32_t(i));
        }
        // Only the indices are kept; the weight of a term that becomes a group is not passed on.
        out.group_list.push_back(std::move(group));
    }
    return out;
}

// The template body is visible only in this file, so a further pair of constraint and weight types
// needs its own instantiation here.
template OneHotExtraction<double, double> ExtractOneHotGroups(
    std::vector<ConstraintTerm<Binary, double, double>> const&);
template OneHotExtraction<double, int> ExtractOneHotGroups(
    std::vector<ConstraintTerm<Binary, double, int>> const&);
template OneHotExtraction<int, double> ExtractOneHotGroups(
    std::vector<ConstraintTerm<Binary, int, double>> const&);
template OneHotExtraction<int, int> ExtractOneHotGroups(
    std::vector<ConstraintTerm<Binary, int, int>> const&);

}  // namespace libtarro::client
