// Copies and assignments of every client: each setting of the copy must act on
// the copy's own storage, never on the source (the fault of accessors that
// stay bound to the object they were made for). It lives beside the solver, the
// one folder that sees every client.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/abs/abs_client.hpp"
#include "client/dwave/dwave_client.hpp"
#include "client/fujitsu/fujitsu_client.hpp"
#include "client/gurobi/gurobi_client.hpp"
#include "client/hitachi/hitachi_client.hpp"
#include "client/nec/nec_client.hpp"
#include "client/qaoa/qaoa_client.hpp"
#include "client/volmora/volmora_client.hpp"

namespace libtarro::client {
namespace {

// Values are compared as text, so that one Setting type can serve strings, numbers, durations and
// optionals. The overloads must stand above Make: argument-dependent lookup on standard types
// would not find them if they were declared later.
std::string Text(std::string const& v) { return v; }
// std::to_string writes 2 as 2 for an int and as 2.000000 for a double, so a test value needs the
// same kind of type as the stored one.
template <class T>
std::string Text(T const& v) requires std::is_arithmetic_v<T> {
    return std::to_string(v);
}
// The unit is dropped: two seconds give 2, but held as milliseconds they would give 2000.
template <class R, class P>
std::string Text(std::chrono::duration<R, P> const& v) {
    return std::to_string(v.count());
}
// Comes last because it calls the other overloads for the contained value. An empty optional gives
// a text that none of the test values produces.
template <class T>
std::string Text(std::optional<T> const& v) {
    return v ? Text(*v) : "unset";
}

/// One setting of a client `C`: `set(c, k)` stores the k-th test value through
/// the accessor, `read` reads it back through the accessor, `stored` reads the
/// member the accessor should act on.
template <class C>
struct Setting {
    // The functions hide the value type, so settings of different types fit in one vector.
    std::string name;
    std::function<void(C&, int)> set;
    std::function<std::string(C const&)> read;
    std::function<std::string(C const&)> stored;
    std::function<std::string(int)> expected;
};

/// `accessor(c)` returns the Property, `member(c)` the stored value,
/// `value(k)` the k-th value (every k from 1 to 5 valid and distinct).
template <class C, class Accessor, class Member, class Value>
Setting<C> Make(std::string name, Accessor accessor, Member member, Value value) {
    // The lambdas capture the helpers by copy and receive the client at each call. No reference to
    // a particular client is kept, so the same Setting works on the source and on its copies.
    return {std::move(name), [=](C& c, int k) { accessor(c).set(value(k)); },
            [=](C const& c) { return Text(accessor(c).get()); },
            [=](C const& c) { return Text(member(c)); }, [=](int k) { return Text(value(k)); }};
}

auto const kString = [](int k) {
    std::string text = "v";
    text += std::to_string(k);
    return text;
};
auto const kInt = [](int k) { return k; };
auto const kDouble = [](int k) { return static_cast<double>(k); };
auto const kSeconds = [](int k) { return std::chrono::seconds(k); };
// Durations with a double count, whose text is 2.000000 where kSeconds gives 2.
auto const kDoubleSeconds = [](int k) { return std::chrono::duration<double>(k); };

// C must name the client type where the macro is used. The accessor lambda takes auto& to accept a
// mutable client in set and a const one in read. It returns auto& because a returned copy of the
// Property would take the write in place of the client's own.
#define LIBTARRO_SETTING(path, member, value)           \
    Make<C>(                                            \
        #path, [](auto& c) -> auto& { return c.path; }, \
        [](C const& c) -> auto const& { return c.member; }, value)

// There is no general definition, so a client type added to Clients without its own specialization
// fails to link.
template <class C>
std::vector<Setting<C>> SettingsOf();

// Mixes accessors on the client with one inside the nested parameters object, which has to be
// independent after a copy too.
template <>
std::vector<Setting<ABSClient>> SettingsOf() {
    using C = ABSClient;
    return {LIBTARRO_SETTING(url, url_, kString), LIBTARRO_SETTING(user_name, user_name_, kString),
            LIBTARRO_SETTING(read_timeout, read_timeout_, kDouble),
            LIBTARRO_SETTING(parameters.timeout, parameters.timeout_, kSeconds)};
}

template <>
std::vector<Setting<NECClient>> SettingsOf() {
    using C = NECClient;
    return {LIBTARRO_SETTING(token, token_, kString),
            LIBTARRO_SETTING(write_request_data, write_request_data_, kString),
            LIBTARRO_SETTING(parameters.num_reads, parameters.num_reads_, kInt)};
}

// num_outputs lies two objects deep, so its accessor is tested through both parameters and
// outputs.
template <>
std::vector<Setting<HitachiClient>> SettingsOf() {
    using C = HitachiClient;
    return {
        LIBTARRO_SETTING(url, url_, kString), LIBTARRO_SETTING(proxy, proxy_, kString),
        LIBTARRO_SETTING(parameters.num_executions, parameters.num_executions_, kInt),
        LIBTARRO_SETTING(parameters.outputs.num_outputs, parameters.outputs.num_outputs_, kInt)};
}

template <>
std::vector<Setting<VolmoraClient>> SettingsOf() {
    using C = VolmoraClient;
    return {
        LIBTARRO_SETTING(token, token_, kString),
        LIBTARRO_SETTING(parameters.num_gpus, parameters.num_gpus_, kInt),
        LIBTARRO_SETTING(parameters.outputs.num_outputs, parameters.outputs.num_outputs_, kInt)};
}

template <>
std::vector<Setting<QiskitClient>> SettingsOf() {
    using C = QiskitClient;
    return {LIBTARRO_SETTING(device, device_, kString), LIBTARRO_SETTING(token, token_, kString),
            LIBTARRO_SETTING(parameters.shots, parameters.shots_, kInt)};
}

template <>
std::vector<Setting<QulacsClient>> SettingsOf() {
    using C = QulacsClient;
    return {LIBTARRO_SETTING(parameters.reps, parameters.reps_, kInt),
            LIBTARRO_SETTING(parameters.optimizer, parameters.optimizer_, kString)};
}

template <>
std::vector<Setting<GurobiClient>> SettingsOf() {
    using C = GurobiClient;
    return {LIBTARRO_SETTING(parameters.threads, parameters.threads_, kInt),
            LIBTARRO_SETTING(parameters.seed, parameters.seed_, kInt),
            LIBTARRO_SETTING(parameters.time_limit, parameters.time_limit_, kDoubleSeconds)};
}

// The token accessor sits on the client while its value lives in the connection object, hence
// connection.token as the stored member.
template <>
std::vector<Setting<DWaveSamplerClient>> SettingsOf() {
    using C = DWaveSamplerClient;
    return {LIBTARRO_SETTING(token, connection.token, kString),
            LIBTARRO_SETTING(parameters.num_reads, parameters.num_reads_, kInt)};
}

template <>
std::vector<Setting<LeapHybridSamplerClient>> SettingsOf() {
    using C = LeapHybridSamplerClient;
    return {LIBTARRO_SETTING(url, connection.url, kString),
            LIBTARRO_SETTING(parameters.time_limit, parameters.time_limit_, kDoubleSeconds)};
}

using DA = FujitsuClient<fujitsu::DASolverClientParameters, fujitsu::EndpointVersion::V1>;
using DA2PT = FujitsuClient<fujitsu::DA2PTSolverClientParameters, fujitsu::EndpointVersion::V2>;

template <>
std::vector<Setting<DA>> SettingsOf() {
    using C = DA;
    return {LIBTARRO_SETTING(token, token_, kString),
            LIBTARRO_SETTING(parameters.number_runs, parameters.number_runs_, kInt)};
}

template <>
std::vector<Setting<DA2PT>> SettingsOf() {
    using C = DA2PT;
    return {LIBTARRO_SETTING(url, url_, kString),
            LIBTARRO_SETTING(parameters.number_replicas, parameters.number_replicas_, kInt)};
}

#undef LIBTARRO_SETTING

// Empty because the test builds its own clients; typed tests need a class template that takes the
// client type.
template <class C>
class ClientCopyTest : public ::testing::Test {};

using Clients =
    ::testing::Types<ABSClient, NECClient, HitachiClient, VolmoraClient, QiskitClient, QulacsClient,
                     GurobiClient, DWaveSamplerClient, LeapHybridSamplerClient, DA, DA2PT>;
TYPED_TEST_SUITE(ClientCopyTest, Clients);

// Each object gets its own number from 1 to 5, so a write that lands in the wrong one shows up. If
// the accessor of copied still pointed at source, setting 2 would leave copied at 1 and turn
// source into 2; both are checked.
TYPED_TEST(ClientCopyTest, CopiedAssignedAndMovedClientsKeepTheirOwnSettings) {
    using C = TypeParam;
    for (Setting<C> const& s : SettingsOf<C>()) {
        SCOPED_TRACE(s.name);
        C source;
        s.set(source, 1);

        C copied(source);
        EXPECT_EQ(s.read(copied), s.expected(1));
        s.set(copied, 2);
        // Reading back through the accessor is not enough: one bound to the wrong object would
        // write and read that object consistently and still return 2. The stored member tells the
        // difference.
        EXPECT_EQ(s.stored(copied), s.expected(2));
        EXPECT_EQ(s.read(copied), s.expected(2));

        // Constructed first and assigned afterwards, so that the assignment operator runs and not
        // the copy constructor.
        C assigned;
        assigned = source;
        EXPECT_EQ(s.read(assigned), s.expected(1));
        s.set(assigned, 3);
        EXPECT_EQ(s.stored(assigned), s.expected(3));
        EXPECT_EQ(s.read(assigned), s.expected(3));

        // Checked after the copies were set to 2 and 3; source must still hold 1.
        EXPECT_EQ(s.stored(source), s.expected(1));
        EXPECT_EQ(s.read(source), s.expected(1));

        // copied is not used again after the move. The accessor of moved must act on its own
        // member, not on the object left behind.
        C moved(std::move(copied));
        s.set(moved, 4);
        EXPECT_EQ(s.stored(moved), s.expected(4));
        EXPECT_EQ(s.read(moved), s.expected(4));

        // Move assignment is applied to a client that already has its accessors, unlike the move
        // construction above.
        C move_assigned;
        move_assigned = std::move(assigned);
        s.set(move_assigned, 5);
        EXPECT_EQ(s.stored(move_assigned), s.expected(5));
        EXPECT_EQ(s.read(move_assigned), s.expected(5));
    }
}

}  // namespace
}  // namespace libtarro::client
