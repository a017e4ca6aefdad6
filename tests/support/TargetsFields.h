#pragma once

#include "engine/Engine.h"

#include <cstddef>
#include <type_traits>
#include <utility>

// Every field of pelloran::Targets with its name, in declaration order: the floats, which ramp
// within a control period, then the doubles, the designs. f (name, field...) is called once a
// field with that field of each record given, so one visit compares, changes or lists any
// number of records side by side.
namespace pelloran::test
{

template <class F, class... T>
constexpr void forEachFloatField (F&& f, T&... t)
{
    f ("directGain", t.directGain...);
    f ("width", t.width...);
    f ("groundGain", t.groundGain...);
    f ("groundDelay", t.groundDelay...);
    f ("echoGain[0]", t.echoGain[0]...);
    f ("echoGain[1]", t.echoGain[1]...);
    f ("echoDelay[0]", t.echoDelay[0]...);
    f ("echoDelay[1]", t.echoDelay[1]...);
    f ("echoL[0]", t.echoL[0]...);
    f ("echoL[1]", t.echoL[1]...);
    f ("echoR[0]", t.echoR[0]...);
    f ("echoR[1]", t.echoR[1]...);
    f ("farBlend", t.farBlend...);
    f ("flutterSend", t.flutterSend...);
    f ("makeUp", t.makeUp...);
}

template <class F, class... T>
constexpr void forEachDoubleField (F&& f, T&... t)
{
    f ("airDirect", t.airDirect...);
    f ("airGround", t.airGround...);
    f ("airEcho[0]", t.airEcho[0]...);
    f ("airEcho[1]", t.airEcho[1]...);
    f ("shelfLowDb", t.shelfLowDb...);
    f ("shelfMidDb", t.shelfMidDb...);
}

template <class F, class... T>
constexpr void forEachField (F&& f, T&... t)
{
    forEachFloatField (f, t...);
    forEachDoubleField (f, t...);
}

namespace detail
{
// Converts to any field type: Targets { Any<0> {}, ..., Any<n-1> {} } compiles while n is at
// most the count of its scalar fields (arrays give one per element).
struct AnyField
{
    template <class T>
    constexpr operator T() const { return T {}; }
};
template <std::size_t>
using Any = AnyField;

template <class Indices, class = void>
struct TakesFields : std::false_type {};
template <std::size_t... i>
struct TakesFields<std::index_sequence<i...>, std::void_t<decltype (Targets { Any<i> {}... })>> : std::true_type {};
template <std::size_t n>
constexpr bool takesFields = TakesFields<std::make_index_sequence<n>>::value;

constexpr std::size_t fieldsVisited()
{
    Targets t {};
    std::size_t n = 0;
    forEachField ([&n] (const char*, const auto&) { ++n; }, t);
    return n;
}
} // namespace detail

// The lists are whole: Targets has as many fields as they visit, wherever a new one sits
// (a float added in the padding before the doubles leaves sizeof as it was, not this).
static_assert (detail::takesFields<detail::fieldsVisited()> && ! detail::takesFields<detail::fieldsVisited() + 1>,
               "a field of Targets is missing here");

} // namespace pelloran::test
