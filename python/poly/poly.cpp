#include "python/poly/poly.hpp"

#include <pybind11/eval.h>

#include <string>

#include "python/common/common.hpp"
#include "python/common/declarations.hpp"
#include "python/common/errors.hpp"
#include "python/poly/poly_reducers.hpp"
#include "python/poly/poly_temporary.hpp"

namespace libtarro::python {

namespace temporary {

bool calibrating = false;

[[gnu::noinline]] std::ptrdiff_t DistanceToInterpreter() {
#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
    // The interpreter loop keeps its C frame record (`cframe`) on the C stack and
    // publishes it in the thread state while it runs.
    PyThreadState* state = PyThreadState_Get();
    if (state == nullptr || state->cframe == nullptr || state->cframe->previous == nullptr) {
        return 0;
    }
    auto const* loop = reinterpret_cast<char const*>(state->cframe);
    auto const* here = static_cast<char const*>(__builtin_frame_address(0));
    return loop - here;
#else
    return 0;
#endif
}

}  // namespace temporary

void CalibrateTemporaries(py::object const& cls, bool int_class) {
    // Each expression's left operand is a fresh object that only the evaluation
    // stack (or sum()'s running total) holds, and that is dropped after the call.
    // The function runs until the interpreter has specialised its instructions:
    // a specialised call of sum() reaches the operators through fewer C frames
    // than a generic one, and both paths occur in user code (a call in a loop is
    // specialised after a few rounds).
    static char const* const kCode = R"(
def expressions():
    P() + P() + P()
    P() + 1; P() - 1; P() * 2; 2 * P(); 1 + P()
    sum(P() for _ in range(3))
    sum(P() if i == 0 else 1 for i in range(3))
    if not int_class:
        P() + 1.0; P() - 1.0; P() * 2.0; 2.0 * P(); 1.0 + P()
        sum(P() if i == 0 else 1.0 for i in range(3))
for _ in range(64):
    expressions()
)";
    py::dict scope;
    scope["P"] = cls;
    scope["int_class"] = int_class;
    scope["__builtins__"] = py::module_::import("builtins");
    temporary::calibrating = true;
    try {
        py::exec(kCode, scope);
    } catch (...) {
        temporary::calibrating = false;
        throw;
    }
    temporary::calibrating = false;
}

void DeclarePoly(py::module_& m, std::string const& name) {
    RegisterErrorTranslators();
    DeclarePolyClass<Binary, double>(m, "Binary" + name);
    DeclarePolyClass<Binary, int>(m, "BinaryInt" + name);
    DeclarePolyClass<Ising, double>(m, "Ising" + name);
    DeclarePolyClass<Ising, int>(m, "IsingInt" + name);
    // The reduction functions need the four classes for their results.
    DeclarePolyReducers(m);
    for (char const* kind : {"Binary", "BinaryInt", "Ising", "IsingInt"}) {
        std::string const cls = kind + name;
        CalibrateTemporaries(m.attr(cls.c_str()), cls.find("Int") != std::string::npos);
    }
}

}  // namespace libtarro::python
