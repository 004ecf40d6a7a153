// The engine's constrained request bodies for the types of
// LIBTARRO_FOR_EACH_VOLMORA_REQUEST.

#include "client/volmora/volmora_request.hpp"

#include <cstdint>
#include <optional>

namespace libtarro::client {

namespace {

/// The engine's relation names by the op's value; an op outside them is EQ,
/// as the condition itself tests it.
char const* RelationName(std::int32_t op) {
    static char const* const names[] = {"EQ", "LE", "GE", "LT", "GT"};
    return op >= 0 && op < 5 ? names[op] : "EQ";
}

}  // namespace

template <class CC, class M>
std::string ConstraintToJson(VolmoraClient const& client,
                             ConstraintTerm<Binary, CC, M> const& term) {
    using utility::json::Object;
    auto const& given = term.first;
    // Models build every penalty when a term is added; a bare term may not have
    // one yet, so it is computed on a copy (the list is shared by the writers).
    std::optional<Constraint<Binary, CC>> computed;
    if (!given.penalty) {
        computed.emplace(given);
        computed->ComputePenalty();
    }
    auto const& c = computed ? *computed : given;
    Object object;
    object.Append("multiplier", term.second);
    object.members.emplace_back("penalty", [&] { return client.SerializePolynomial(*c.penalty); });
    Object condition;
    if (c.condition && c.logical_poly) {
        condition.members.emplace_back("left",
                                       [&] { return client.SerializePolynomial(*c.logical_poly); });
        condition.Append("op", RelationName(c.condition->op));
        condition.Append("right", c.condition->value);
    } else {
        condition.members.emplace_back("left",
                                       [&] { return client.SerializePolynomial(*c.penalty); });
        condition.Append("op", "EQ");
        condition.Append("right", CC{0});
    }
    object.Append("condition", std::move(condition));
    return object.Dump(false);
}

template <class CC, class M>
void AddConstraintsToJson(VolmoraClient const& client, utility::json::Object& object,
                          std::vector<ConstraintTerm<Binary, CC, M>> const& terms) {
    object.members.emplace_back("constraints", [&client, &terms] {
        std::string out;
        utility::json::Serialize(
            out, terms, [&client](auto const& term) { return ConstraintToJson(client, term); },
            true);
        return out;
    });
}

template <class T, class CC, class M>
std::string MatrixRequestBody(VolmoraClient const& client, QuboMatrix<T> const& matrix, T constant,
                              std::vector<ConstraintTerm<Binary, CC, M>> const& terms) {
    utility::json::Object object = client.ParametersToJson();
    client.AddMatrixToJson(object, matrix, constant);
    AddConstraintsToJson(client, object, terms);
    return object.Dump(false);
}

template <class T, class CC, class M>
std::string PolyRequestBody(VolmoraClient const& client, Poly<Binary, T> const& poly,
                            std::vector<ConstraintTerm<Binary, CC, M>> const& terms) {
    utility::json::Object object = client.ParametersToJson();
    client.AddPolyToJson(object, poly);
    AddConstraintsToJson(client, object, terms);
    return object.Dump(false);
}

#define LIBTARRO_INSTANTIATE_VOLMORA_REQUEST(T, CC, M)                                         \
    template std::string ConstraintToJson(VolmoraClient const&,                                \
                                          ConstraintTerm<Binary, CC, M> const&);               \
    template void AddConstraintsToJson(VolmoraClient const&, utility::json::Object&,           \
                                       std::vector<ConstraintTerm<Binary, CC, M>> const&);     \
    template std::string MatrixRequestBody(VolmoraClient const&, QuboMatrix<T> const&, T,      \
                                           std::vector<ConstraintTerm<Binary, CC, M>> const&); \
    template std::string PolyRequestBody(VolmoraClient const&, Poly<Binary, T> const&,         \
                                         std::vector<ConstraintTerm<Binary, CC, M>> const&);
LIBTARRO_FOR_EACH_VOLMORA_REQUEST(LIBTARRO_INSTANTIATE_VOLMORA_REQUEST)
#undef LIBTARRO_INSTANTIATE_VOLMORA_REQUEST

}  // namespace libtarro::client
