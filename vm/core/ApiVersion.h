#pragma once
// The two units of API versioning. The library's definitions come in 69 API versions,
// 0 to 68; a version marker on a URI, the version a block is parsed for and the host's
// default name an `ApiVersion`. The versions form two interleaved series and a core
// serves one of them, in which every version has a rank (`ApiVersionRank`): the version
// of that series it counts as (68, the latest, for a version the series never shows
// before then). A namespace carries the rank of its version, so every test of
// visibility and every name lookup compares ranks; the running code's version is ranked
// before it is compared.
//
// A plain number converts to either unit, but the two never convert into each other:
// `AvmCore::rankOf` is the one way from a version to its rank.

#include <compare>
#include <cstdint>

namespace Quenvar {

// A number in one of the two units. The unit is the tag type, so a number of one unit is
// no number of the other.
template <class Unit>
struct ApiVersionNumber {
    int32_t value = 0;

    constexpr ApiVersionNumber() = default;
    constexpr ApiVersionNumber(int32_t number) : value(number) {}
    friend constexpr bool operator==(const ApiVersionNumber&, const ApiVersionNumber&) = default;
    friend constexpr auto operator<=>(const ApiVersionNumber&, const ApiVersionNumber&) = default;
};

using ApiVersion = ApiVersionNumber<struct ApiVersionUnit>;
using ApiVersionRank = ApiVersionNumber<struct ApiVersionRankUnit>;

}  // namespace Quenvar
