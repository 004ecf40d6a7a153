// Instantiations of the annealing-engine solver for the five model kinds.

#include "solver/solver.hpp"

#include "solver/solver_impl.hpp"

namespace libtarro {

template class Solver<client::VolmoraClient>;

#define LIBTARRO_INSTANTIATE_SOLVE(V, C, CC, M)                          \
    template client::SolverResult<C>                                     \
    Solver<client::VolmoraClient>::Solve<QuadraticModel<V, C, CC, M>>(   \
        QuadraticModel<V, C, CC, M>&);                                   \
    template client::SolverResult<C>                                     \
    Solver<client::VolmoraClient>::Execute<QuadraticModel<V, C, CC, M>>( \
        QuadraticModel<V, C, CC, M>&);
LIBTARRO_FOR_EACH_SOLVER_MODEL(LIBTARRO_INSTANTIATE_SOLVE)

#define LIBTARRO_INSTANTIATE_BODIES(CC, M)                                     \
    template std::string ConstraintToJson<CC, M>(client::VolmoraClient const&, \
                                                 ConstraintTerm<Binary, CC, M> const&);
LIBTARRO_INSTANTIATE_BODIES(double, double)
LIBTARRO_INSTANTIATE_BODIES(int, int)
LIBTARRO_INSTANTIATE_BODIES(int, double)

template std::string MatrixRequestBody(client::VolmoraClient const&, QuboMatrix<double> const&,
                                       double,
                                       std::vector<ConstraintTerm<Binary, double, double>> const&);
template std::string MatrixRequestBody(client::VolmoraClient const&, QuboMatrix<int> const&, int,
                                       std::vector<ConstraintTerm<Binary, int, int>> const&);
template std::string PolyRequestBody(client::VolmoraClient const&, Poly<Binary, double> const&,
                                     std::vector<ConstraintTerm<Binary, double, double>> const&);
template std::string PolyRequestBody(client::VolmoraClient const&, Poly<Binary, int> const&,
                                     std::vector<ConstraintTerm<Binary, int, int>> const&);

}  // namespace libtarro
