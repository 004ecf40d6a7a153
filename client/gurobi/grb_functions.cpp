// The GRB function table: the entries, the binding list and the binding.

#include "client/gurobi/grb_functions.hpp"

#include <dlfcn.h>

#include <string>
#include <unordered_map>

#include "client/gurobi/gurobi_loader.hpp"

namespace libtarro::client {

std::function<int(_GRBenv**, char const*)> GRBloadenv;
std::function<void(_GRBenv*)> GRBfreeenv;
std::function<char const*(_GRBenv*)> GRBgeterrormsg;
std::function<void(int*, int*, int*)> GRBversion;
std::function<_GRBenv*(_GRBmodel*)> GRBgetenv;
std::function<int(_GRBenv*, _GRBmodel**, char const*, int, double*, double*, double*, char*,
                  char**)>
    GRBnewmodel;
std::function<int(_GRBmodel*, int, int, int*, int*, double*, double*, double*, double*, char*,
                  char**)>
    GRBaddvars;
std::function<int(_GRBmodel*, int, int, int*, int*, double*, char*, double*, char**)> GRBaddconstrs;
std::function<int(_GRBmodel*, int, int*, double*, int, int*, int*, double*, char, double,
                  char const*)>
    GRBaddqconstr;
std::function<int(_GRBmodel*, int, int*, int*, double*)> GRBaddqpterms;
std::function<int(_GRBenv*, char const*, int)> GRBsetintparam;
std::function<int(_GRBenv*, char const*, double)> GRBsetdblparam;
std::function<int(_GRBenv*, char const*, char const*)> GRBsetstrparam;
std::function<int(_GRBmodel*, char const*)> GRBread;
std::function<int(_GRBmodel*, char const*)> GRBwrite;
std::function<int(_GRBmodel*, char const*, int*)> GRBgetintattr;
std::function<int(_GRBmodel*, char const*, double*)> GRBgetdblattr;
std::function<int(_GRBmodel*, char const*, double)> GRBsetdblattr;
std::function<int(_GRBmodel*, char const*, int, double)> GRBsetdblattrelement;
std::function<int(_GRBmodel*, char const*, int, int, double*)> GRBgetdblattrarray;
std::function<int(_GRBmodel*)> GRBoptimize;
std::function<int(_GRBmodel*)> GRBtunemodel;
std::function<int(_GRBmodel*, int)> GRBgettuneresult;
std::function<int(_GRBmodel*)> GRBfreemodel;

std::vector<std::string_view> const& GurobiFunctionNames() {
    static std::vector<std::string_view> const names{"GRBisqp",
                                                     "GRBgetattrinfo",
                                                     "GRBisattravailable",
                                                     "GRBgetintattr",
                                                     "GRBsetintattr",
                                                     "GRBgetintattrelement",
                                                     "GRBsetintattrelement",
                                                     "GRBgetintattrarray",
                                                     "GRBsetintattrarray",
                                                     "GRBgetintattrlist",
                                                     "GRBsetintattrlist",
                                                     "GRBgetcharattrelement",
                                                     "GRBsetcharattrelement",
                                                     "GRBgetcharattrarray",
                                                     "GRBsetcharattrarray",
                                                     "GRBgetcharattrlist",
                                                     "GRBsetcharattrlist",
                                                     "GRBgetdblattr",
                                                     "GRBsetdblattr",
                                                     "GRBgetdblattrelement",
                                                     "GRBsetdblattrelement",
                                                     "GRBgetdblattrarray",
                                                     "GRBsetdblattrarray",
                                                     "GRBgetdblattrlist",
                                                     "GRBsetdblattrlist",
                                                     "GRBgetstrattr",
                                                     "GRBsetstrattr",
                                                     "GRBgetstrattrelement",
                                                     "GRBsetstrattrelement",
                                                     "GRBgetstrattrarray",
                                                     "GRBsetstrattrarray",
                                                     "GRBgetstrattrlist",
                                                     "GRBsetstrattrlist",
                                                     "GRBsetcallbackfunc",
                                                     "GRBgetcallbackfunc",
                                                     "GRBsetlogcallbackfunc",
                                                     "GRBsetlogcallbackfuncenv",
                                                     "GRBcbget",
                                                     "GRBcbsetparam",
                                                     "GRBcbsolution",
                                                     "GRBcbcut",
                                                     "GRBcblazy",
                                                     "GRBgetcoeff",
                                                     "GRBgetconstrs",
                                                     "GRBXgetconstrs",
                                                     "GRBgetvars",
                                                     "GRBXgetvars",
                                                     "GRBgetsos",
                                                     "GRBgetgenconstrMax",
                                                     "GRBgetgenconstrMin",
                                                     "GRBgetgenconstrAbs",
                                                     "GRBgetgenconstrAnd",
                                                     "GRBgetgenconstrOr",
                                                     "GRBgetgenconstrIndicator",
                                                     "GRBgetq",
                                                     "GRBgetqconstr",
                                                     "GRBgetvarbyname",
                                                     "GRBgetconstrbyname",
                                                     "GRBgetpwlobj",
                                                     "GRBoptimize",
                                                     "GRBoptimizeasync",
                                                     "GRBcopymodel",
                                                     "GRBfixedmodel",
                                                     "GRBfeasrelax",
                                                     "GRBgetcbwhatinfo",
                                                     "GRBrelaxmodel",
                                                     "GRBconverttofixed",
                                                     "GRBpresolvemodel",
                                                     "GRBiismodel",
                                                     "GRBfeasibility",
                                                     "GRBlinearizemodel",
                                                     "GRBloadenvsyscb",
                                                     "GRBreadmodel",
                                                     "GRBread",
                                                     "GRBwrite",
                                                     "GRBismodelfile",
                                                     "GRBfiletype",
                                                     "GRBisrecordfile",
                                                     "GRBnewmodel",
                                                     "GRBloadmodel",
                                                     "GRBXloadmodel",
                                                     "GRBaddvar",
                                                     "GRBaddvars",
                                                     "GRBXaddvars",
                                                     "GRBaddconstr",
                                                     "GRBaddconstrs",
                                                     "GRBXaddconstrs",
                                                     "GRBaddrangeconstr",
                                                     "GRBaddrangeconstrs",
                                                     "GRBXaddrangeconstrs",
                                                     "GRBaddsos",
                                                     "GRBaddgenconstrMax",
                                                     "GRBaddgenconstrMin",
                                                     "GRBaddgenconstrAbs",
                                                     "GRBaddgenconstrAnd",
                                                     "GRBaddgenconstrOr",
                                                     "GRBaddgenconstrIndicator",
                                                     "GRBaddqconstr",
                                                     "GRBaddcone",
                                                     "GRBaddqpterms",
                                                     "GRBdelvars",
                                                     "GRBdelconstrs",
                                                     "GRBdelsos",
                                                     "GRBdelgenconstrs",
                                                     "GRBdelqconstrs",
                                                     "GRBdelq",
                                                     "GRBchgcoeffs",
                                                     "GRBXchgcoeffs",
                                                     "GRBsetpwlobj",
                                                     "GRBupdatemodel",
                                                     "GRBresetmodel",
                                                     "GRBfreemodel",
                                                     "GRBcomputeIIS",
                                                     "GRBFSolve",
                                                     "GRBBinvColj",
                                                     "GRBBinvj",
                                                     "GRBBSolve",
                                                     "GRBBinvi",
                                                     "GRBBinvRowi",
                                                     "GRBgetBasisHead",
                                                     "GRBstrongbranch",
                                                     "GRBcheckmodel",
                                                     "GRBsetsignal",
                                                     "GRBterminate",
                                                     "GRBreplay",
                                                     "GRBsetobjective",
                                                     "GRBsetobjectiven",
                                                     "GRBmsg",
                                                     "GRBgetlogfile",
                                                     "GRBsetlogfile",
                                                     "GRBgetintparam",
                                                     "GRBgetdblparam",
                                                     "GRBgetstrparam",
                                                     "GRBgetintparaminfo",
                                                     "GRBgetdblparaminfo",
                                                     "GRBgetstrparaminfo",
                                                     "GRBsetparam",
                                                     "GRBsetintparam",
                                                     "GRBsetdblparam",
                                                     "GRBsetstrparam",
                                                     "GRBgetparamtype",
                                                     "GRBresetparams",
                                                     "GRBcopyparams",
                                                     "GRBwriteparams",
                                                     "GRBreadparams",
                                                     "GRBgetnumparams",
                                                     "GRBgetparamname",
                                                     "GRBgetnumattributes",
                                                     "GRBgetattrname",
                                                     "GRBloadenv",
                                                     "GRBloadenvadv",
                                                     "GRBloadclientenv",
                                                     "GRBloadclientenvadv",
                                                     "GRBloadcloudenv",
                                                     "GRBloadcloudenvadv",
                                                     "GRBgetenv",
                                                     "GRBgetconcurrentenv",
                                                     "GRBdiscardconcurrentenvs",
                                                     "GRBgetmultiobjenv",
                                                     "GRBdiscardmultiobjenvs",
                                                     "GRBreleaselicense",
                                                     "GRBfreeenv",
                                                     "GRBgeterrormsg",
                                                     "GRBgetmerrormsg",
                                                     "GRBversion",
                                                     "GRBplatform",
                                                     "GRBtunemodel",
                                                     "GRBtunemodels",
                                                     "GRBgettuneresult",
                                                     "GRBgettunelog",
                                                     "GRBtunemodeladv",
                                                     "GRBsync"};
    return names;
}

namespace {

/// Points `entry` at `address` converted to the entry's prototype, or empties it.
template <class R, class... A>
void Bind(std::function<R(A...)>& entry, void* address) {
    if (address == nullptr) {
        entry = nullptr;
    } else {
        entry = reinterpret_cast<R (*)(A...)>(address);
    }
}

using Binder = void (*)(void*);

std::unordered_map<std::string_view, Binder> const& Binders() {
    static std::unordered_map<std::string_view, Binder> const binders{
        {"GRBloadenv", [](void* a) { Bind(GRBloadenv, a); }},
        {"GRBfreeenv", [](void* a) { Bind(GRBfreeenv, a); }},
        {"GRBgeterrormsg", [](void* a) { Bind(GRBgeterrormsg, a); }},
        {"GRBversion", [](void* a) { Bind(GRBversion, a); }},
        {"GRBgetenv", [](void* a) { Bind(GRBgetenv, a); }},
        {"GRBnewmodel", [](void* a) { Bind(GRBnewmodel, a); }},
        {"GRBaddvars", [](void* a) { Bind(GRBaddvars, a); }},
        {"GRBaddconstrs", [](void* a) { Bind(GRBaddconstrs, a); }},
        {"GRBaddqconstr", [](void* a) { Bind(GRBaddqconstr, a); }},
        {"GRBaddqpterms", [](void* a) { Bind(GRBaddqpterms, a); }},
        {"GRBsetintparam", [](void* a) { Bind(GRBsetintparam, a); }},
        {"GRBsetdblparam", [](void* a) { Bind(GRBsetdblparam, a); }},
        {"GRBsetstrparam", [](void* a) { Bind(GRBsetstrparam, a); }},
        {"GRBread", [](void* a) { Bind(GRBread, a); }},
        {"GRBwrite", [](void* a) { Bind(GRBwrite, a); }},
        {"GRBgetintattr", [](void* a) { Bind(GRBgetintattr, a); }},
        {"GRBgetdblattr", [](void* a) { Bind(GRBgetdblattr, a); }},
        {"GRBsetdblattr", [](void* a) { Bind(GRBsetdblattr, a); }},
        {"GRBsetdblattrelement", [](void* a) { Bind(GRBsetdblattrelement, a); }},
        {"GRBgetdblattrarray", [](void* a) { Bind(GRBgetdblattrarray, a); }},
        {"GRBoptimize", [](void* a) { Bind(GRBoptimize, a); }},
        {"GRBtunemodel", [](void* a) { Bind(GRBtunemodel, a); }},
        {"GRBgettuneresult", [](void* a) { Bind(GRBgettuneresult, a); }},
        {"GRBfreemodel", [](void* a) { Bind(GRBfreemodel, a); }},
    };
    return binders;
}

}  // namespace

void LoadGurobiFunctions(DynamicLibrary const& library) {
    auto const& binders = Binders();
    for (std::string_view name : GurobiFunctionNames()) {
        void* address = dlsym(library.handle, std::string(name).c_str());
        auto found = binders.find(name);
        if (found != binders.end()) found->second(address);
    }
}

}  // namespace libtarro::client
