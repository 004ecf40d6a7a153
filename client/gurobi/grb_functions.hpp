#pragma once
// The table of the Gurobi C library's functions. The module never links the
// library: every call goes through one process-wide `std::function` per C
// function, named as that function and typed by its prototype, so client code
// reads like ordinary use of the C API (`GRBoptimize(model)`).
//
// The entries are empty until the loader has opened the library and bound them
// with `LoadGurobiFunctions`; calling an empty entry throws
// std::bad_function_call. They are written only under the loader's lock before
// it reports success, and only read afterwards.
//
// Only the functions this client calls have entries. The binding list holds
// every name the loader looks up; names without an entry are looked up and
// dropped, since their prototypes are not needed here.

#include <functional>
#include <string_view>
#include <vector>

// Handle types of the library, used only through pointers.
struct _GRBenv;
struct _GRBmodel;
struct _GRBsvec;

namespace libtarro::client {

struct DynamicLibrary;

extern std::function<int(_GRBenv**, char const*)> GRBloadenv;
extern std::function<void(_GRBenv*)> GRBfreeenv;
extern std::function<char const*(_GRBenv*)> GRBgeterrormsg;
extern std::function<void(int*, int*, int*)> GRBversion;
extern std::function<_GRBenv*(_GRBmodel*)> GRBgetenv;
extern std::function<int(_GRBenv*, _GRBmodel**, char const*, int, double*, double*, double*, char*,
                         char**)>
    GRBnewmodel;
extern std::function<int(_GRBmodel*, int, int, int*, int*, double*, double*, double*, double*,
                         char*, char**)>
    GRBaddvars;
extern std::function<int(_GRBmodel*, int, int, int*, int*, double*, char*, double*, char**)>
    GRBaddconstrs;
extern std::function<int(_GRBmodel*, int, int*, double*, int, int*, int*, double*, char, double,
                         char const*)>
    GRBaddqconstr;
extern std::function<int(_GRBmodel*, int, int*, int*, double*)> GRBaddqpterms;
extern std::function<int(_GRBenv*, char const*, int)> GRBsetintparam;
extern std::function<int(_GRBenv*, char const*, double)> GRBsetdblparam;
extern std::function<int(_GRBenv*, char const*, char const*)> GRBsetstrparam;
extern std::function<int(_GRBmodel*, char const*)> GRBread;
extern std::function<int(_GRBmodel*, char const*)> GRBwrite;
extern std::function<int(_GRBmodel*, char const*, int*)> GRBgetintattr;
extern std::function<int(_GRBmodel*, char const*, double*)> GRBgetdblattr;
extern std::function<int(_GRBmodel*, char const*, double)> GRBsetdblattr;
extern std::function<int(_GRBmodel*, char const*, int, double)> GRBsetdblattrelement;
extern std::function<int(_GRBmodel*, char const*, int, int, double*)> GRBgetdblattrarray;
extern std::function<int(_GRBmodel*)> GRBoptimize;
extern std::function<int(_GRBmodel*)> GRBtunemodel;
extern std::function<int(_GRBmodel*, int)> GRBgettuneresult;
extern std::function<int(_GRBmodel*)> GRBfreemodel;

/// The names looked up, in binding order.
std::vector<std::string_view> const& GurobiFunctionNames();

/// Binds every entry from the open library's handle: a name the library does
/// not export leaves its entry empty; a bound entry replaces what it held.
/// Never fails.
void LoadGurobiFunctions(DynamicLibrary const& library);

}  // namespace libtarro::client
