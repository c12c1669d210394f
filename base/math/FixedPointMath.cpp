/*
 * Computes sine, cosine and arctangent in degrees with integer arithmetic alone, the caller
 * choosing the fraction bits of input and output. fixedSin and fixedCos reduce the angle to one
 * turn, fold it into the first quarter and share fixedSinLookup, which interpolates in the sine
 * table. fixedAtan2 turns its two coordinates into a ratio no larger than 1, passes it to
 * fixedAtanPoly and then restores sign and quadrant. The functions keep no state, and their bit
 * counts are checked by assertions alone.
 */
#include "base/math/FixedPointMath.h"

#include <cassert>
#include <cstdint>
#include <limits>

namespace Zunder {

namespace {

// Angles at 20 fraction bits; at fewer bits they are shifted right, which is exact.
constexpr uint32_t kFullTurn20 = 0x16800000u;
// 180 × 2^20. The turn constants are whole degrees, so even a shift by all 20 bits loses nothing.
constexpr uint32_t kHalfTurn20 = 0xB400000u;
constexpr uint32_t kRightAngle20 = 0x5A00000u;
constexpr uint32_t kThreeQuarterTurn20 = 0x10E00000u;

// floor(sin(i/4 degrees) × 2^31) for i = 0..361; entry 361 mirrors 359 so that the
// interpolation at exactly 90 degrees reads a neighbour inside the table.
constexpr uint32_t kSineTable[362] = {
    0u,          9370135u,    18740092u,   28109692u,   37478757u,   46847108u,   56214568u,   65580957u,
    74946098u,   84309812u,   93671921u,   103032246u,  112390610u,  121746834u,  131100740u,  140452150u,
    149800886u,  159146770u,  168489625u,  177829271u,  187165532u,  196498229u,  205827186u,  215152224u,
    224473165u,  233789833u,  243102050u,  252409639u,  261712422u,  271010222u,  280302863u,  289590167u,
    298871958u,  308148059u,  317418293u,  326682484u,  335940455u,  345192031u,  354437034u,  363675290u,
    372906622u,  382130854u,  391347811u,  400557317u,  409759197u,  418953276u,  428139379u,  437317330u,
    446486956u,  455648081u,  464800531u,  473944132u,  483078710u,  492204091u,  501320101u,  510426567u,
    519523314u,  528610171u,  537686964u,  546753520u,  555809667u,  564855231u,  573890042u,  582913927u,
    591926714u,  600928231u,  609918308u,  618896773u,  627863455u,  636818183u,  645760787u,  654691097u,
    663608942u,  672514153u,  681406561u,  690285995u,  699152288u,  708005269u,  716844771u,  725670626u,
    734482665u,  743280720u,  752064624u,  760834210u,  769589311u,  778329760u,  787055391u,  795766037u,
    804461533u,  813141714u,  821806413u,  830455466u,  839088709u,  847705976u,  856307105u,  864891930u,
    873460290u,  882012019u,  890546957u,  899064940u,  907565806u,  916049393u,  924515540u,  932964086u,
    941394869u,  949807729u,  958202507u,  966579042u,  974937174u,  983276745u,  991597596u,  999899568u,
    1008182504u, 1016446245u, 1024690635u, 1032915516u, 1041120731u, 1049306126u, 1057471543u, 1065616827u,
    1073741824u, 1081846377u, 1089930335u, 1097993541u, 1106035843u, 1114057088u, 1122057123u, 1130035796u,
    1137992954u, 1145928447u, 1153842123u, 1161733831u, 1169603421u, 1177450744u, 1185275650u, 1193077990u,
    1200857616u, 1208614379u, 1216348131u, 1224058727u, 1231746017u, 1239409858u, 1247050101u, 1254666603u,
    1262259217u, 1269827800u, 1277372208u, 1284892295u, 1292387921u, 1299858941u, 1307305214u, 1314726597u,
    1322122950u, 1329494132u, 1336840002u, 1344160421u, 1351455249u, 1358724347u, 1365967576u, 1373184800u,
    1380375880u, 1387540680u, 1394679064u, 1401790894u, 1408876036u, 1415934356u, 1422965718u, 1429969989u,
    1436947035u, 1443896724u, 1450818923u, 1457713501u, 1464580326u, 1471419267u, 1478230195u, 1485012979u,
    1491767491u, 1498493602u, 1505191183u, 1511860108u, 1518500249u, 1525111481u, 1531693676u, 1538246710u,
    1544770458u, 1551264796u, 1557729600u, 1564164747u, 1570570115u, 1576945581u, 1583291024u, 1589606324u,
    1595891360u, 1602146013u, 1608370163u, 1614563692u, 1620726482u, 1626858416u, 1632959376u, 1639029248u,
    1645067915u, 1651075262u, 1657051175u, 1662995540u, 1668908244u, 1674789174u, 1680638219u, 1686455267u,
    1692240207u, 1697992930u, 1703713325u, 1709401284u, 1715056698u, 1720679460u, 1726269463u, 1731826600u,
    1737350766u, 1742841855u, 1748299763u, 1753724385u, 1759115620u, 1764473363u, 1769797513u, 1775087969u,
    1780344630u, 1785567396u, 1790756167u, 1795910844u, 1801031330u, 1806117527u, 1811169338u, 1816186667u,
    1821169419u, 1826117498u, 1831030810u, 1835909262u, 1840752761u, 1845561215u, 1850334532u, 1855072621u,
    1859775393u, 1864442757u, 1869074624u, 1873670908u, 1878231519u, 1882756371u, 1887245379u, 1891698455u,
    1896115517u, 1900496480u, 1904841259u, 1909149774u, 1913421940u, 1917657678u, 1921856907u, 1926019546u,
    1930145517u, 1934234740u, 1938287139u, 1942302635u, 1946281152u, 1950222615u, 1954126949u, 1957994079u,
    1961823931u, 1965616434u, 1969371513u, 1973089099u, 1976769120u, 1980411506u, 1984016188u, 1987583097u,
    1991112166u, 1994603326u, 1998056513u, 2001471659u, 2004848699u, 2008187571u, 2011488209u, 2014750552u,
    2017974537u, 2021160102u, 2024307188u, 2027415733u, 2030485679u, 2033516968u, 2036509542u, 2039463344u,
    2042378317u, 2045254406u, 2048091556u, 2050889714u, 2053648825u, 2056368839u, 2059049702u, 2061691363u,
    2064293773u, 2066856882u, 2069380640u, 2071865001u, 2074309917u, 2076715340u, 2079081226u, 2081407529u,
    2083694205u, 2085941211u, 2088148503u, 2090316040u, 2092443781u, 2094531684u, 2096579710u, 2098587821u,
    2100555977u, 2102484142u, 2104372279u, 2106220351u, 2108028324u, 2109796164u, 2111523835u, 2113211307u,
    2114858546u, 2116465521u, 2118032201u, 2119558557u, 2121044560u, 2122490182u, 2123895394u, 2125260170u,
    2126584484u, 2127868311u, 2129111627u, 2130314408u, 2131476630u, 2132598272u, 2133679313u, 2134719731u,
    2135719507u, 2136678623u, 2137597059u, 2138474798u, 2139311824u, 2140108120u, 2140863672u, 2141578465u,
    2142252485u, 2142885720u, 2143478158u, 2144029786u, 2144540596u, 2145010576u, 2145439719u, 2145828015u,
    2146175458u, 2146482041u, 2146747758u, 2146972605u, 2147156575u, 2147299667u, 2147401878u, 2147463205u,
    2147483648u, 2147463205u,
};

// The arctangent in degrees with 25 fraction bits, as a polynomial in Newton form over
// the nodes kAtanNodes (ratios with 25 fraction bits).
constexpr int32_t kAtanLeading = -30088283;
// Entry k is added after the multiplication by (x - kAtanNodes[k]), so both tables must keep the
// same order and length. Entry 1 is about 57.2958 × 2^25, the degrees per unit of ratio near zero.
// Entry 0 and node 0 are both 0, which makes the arctangent of 0 exactly 0.
constexpr int32_t kAtanCoefficients[10] = {
    0, 1922527331, -384492, -640841711, 4459892, 381432251, -104783335, -174281885, 172290461, -51671014,
};
constexpr int32_t kAtanNodes[10] = {
    0, 3355, 16777, 33554, 335544, 3355443, 10066329, 16777216, 23488102, 30198988,
};

// With 16 fraction bits the right angle becomes 0x5A00000 >> 4 = 5898240, which is 90 × 65536.
// More than 20 bits would make the shift count negative.
uint32_t angleAt(uint32_t angle20, int inBits) {
    return angle20 >> (20 - inBits);
}

// Brings an angle into (0, full], or 0 for a multiple of a turn that is not negative.
uint32_t reduceAngle(int32_t angle, uint32_t fullTurn) {
    // A positive full turn becomes 0 here, while a negative one comes out below as a full turn;
    // fixedSin and fixedCos accept both ends.
    if (angle >= int32_t(fullTurn)) return uint32_t(angle) % fullTurn;
    if (angle < 0) {
        // Negated as unsigned, because the smallest int32 has no positive counterpart.
        const uint32_t magnitude = 0u - uint32_t(angle);
        // Adds one turn more than the whole turns in the magnitude. With no fraction bits, -30
        // gives -30 + 1 × 360 = 330, and -360 gives -360 + 2 × 360 = 360.
        return uint32_t(angle) + (magnitude / fullTurn + 1) * fullTurn;
    }
    return uint32_t(angle);
}

// numerator / denominator, halved with the dropped bit rounding away from zero on the
// positive side (an arithmetic shift floors, so a negative quotient rounds down);
// saturated so that a ratio too large for 32 bits keeps its sign.
int32_t roundedRatio(int64_t numerator, int64_t denominator) {
    // Callers shift the numerator one bit further than the result needs, so the lowest bit of the
    // quotient is the rounding bit: 7 stands for 3.5 and becomes 3 + 1 = 4. The denominator must
    // not be 0.
    const int64_t quotient = numerator / denominator;
    const int64_t half = quotient >> 1;
    const int64_t roundingBit = quotient & 1;
    const int64_t ratio = half >= 0 ? half + roundingBit : half - roundingBit;
    if (ratio > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (ratio < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(ratio);
}

}  // namespace

// Sine of an angle in the first quarter turn; larger angles are clamped to 90 degrees. The clamp
// also keeps the index at 360 or below, so that index + 1 stays inside the table.
int32_t fixedSinLookup(uint32_t angle, int inBits, int outBits) {
    assert(inBits >= 0 && inBits <= 20 && outBits >= 0 && outBits <= 30);
    const uint32_t rightAngle = angleAt(kRightAngle20, inBits);
    if (angle > rightAngle) angle = rightAngle;

    // The quarter degree below the angle, and the part of the angle within it.
    uint32_t index;
    uint32_t indexAngle;
    // With 16 fraction bits, 30.125 degrees is 1974272; shifted right by 14 it gives index 120,
    // whose angle is 1966080, and leaves 8192 within the quarter degree.
    if (inBits >= 2) {
        index = (angle >> (inBits - 2)) & 0x1FF;
        indexAngle = index << (inBits - 2);
    } else {
        // With 0 or 1 fraction bits the angle is coarser than the table. 30 whole degrees give
        // index 120 and come back as 30, so nothing is left to interpolate and the entry is used
        // as it is.
        index = (angle << (2 - inBits)) & 0x1FF;
        indexAngle = index >> (2 - inBits);
    }
    const int64_t within = int64_t(angle - indexAngle);

    // The shift is 32 - inBits rather than inBits - 2, so the interpolation adds at
    // most a quarter of the step at 16 fraction bits; results depend on this.
    const int64_t t0 = kSineTable[index];
    const int64_t t1 = kSineTable[index + 1];
    const int shift = 32 - inBits;
    const int64_t rounding = int64_t(1) << (31 - inBits);
    // Each branch shifts a non-negative product, so rounding does not depend on the direction of
    // the step. The table falls only after entry 360, where the clamped angle leaves a remainder
    // of 0.
    const int64_t value = t1 >= t0 ? t0 + (((t1 - t0) * within + rounding) >> shift)
                                   : t0 - (((t0 - t1) * within + rounding) >> shift);
    // Rounds from 31 fraction bits to outBits. The sum stays unsigned because the entry for 90
    // degrees is 2^31, too large for int32; with 16 output bits it gives (2^31 + 2^14) >> 15 =
    // 65536.
    return int32_t((uint32_t(value) + (1u << (30 - outBits))) >> (31 - outBits));
}

int32_t fixedSin(int32_t angle, int inBits, int outBits) {
    assert(inBits >= 0 && inBits <= 20);
    const uint32_t halfTurn = angleAt(kHalfTurn20, inBits);
    const uint32_t rightAngle = angleAt(kRightAngle20, inBits);
    const uint32_t reduced = reduceAngle(angle, angleAt(kFullTurn20, inBits));

    // The second half turn repeats the first with the sign changed, and the first mirrors around
    // 90 degrees. In whole degrees, -30 reduces to 330, which is negative with theta 150, folded
    // to 30: the result is -sin(30).
    const bool negative = reduced >= halfTurn;
    uint32_t theta = negative ? reduced - halfTurn : reduced;
    if (theta > rightAngle) theta = halfTurn - theta;
    const int32_t sine = fixedSinLookup(theta, inBits, outBits);
    return negative ? -sine : sine;
}

int32_t fixedCos(int32_t angle, int inBits, int outBits) {
    assert(inBits >= 0 && inBits <= 20);
    const uint32_t halfTurn = angleAt(kHalfTurn20, inBits);
    const uint32_t rightAngle = angleAt(kRightAngle20, inBits);
    const uint32_t threeQuarterTurn = angleAt(kThreeQuarterTurn20, inBits);
    const uint32_t reduced = reduceAngle(angle, angleAt(kFullTurn20, inBits));

    // The last quarter, a full turn included, is a rising sine: 360 looks up 90 and gives 1. It is
    // tested first, so the subtractions below see angles under 270 degrees.
    if (reduced >= threeQuarterTurn) return fixedSinLookup(reduced - threeQuarterTurn, inBits, outBits);
    if (reduced < rightAngle) return fixedSinLookup(rightAngle - reduced, inBits, outBits);
    uint32_t beyondRightAngle = reduced - rightAngle;
    // Between 90 and 270 degrees the cosine is the negated sine of the angle past 90, mirrored
    // once that passes 90 itself: 240 gives 150, then 30, and so -0.5.
    if (beyondRightAngle > rightAngle) beyondRightAngle = halfTurn - beyondRightAngle;
    return -fixedSinLookup(beyondRightAngle, inBits, outBits);
}

// Arctangent of a ratio by nested multiplication from the highest coefficient down. fixedAtan2
// passes ratios from 0 to 1, the span the nodes are spread over.
int32_t fixedAtanPoly(int32_t ratio, int inBits, int outBits) {
    assert(inBits >= 0 && inBits <= 25 && outBits >= 0 && outBits <= 25);
    const int64_t x = int32_t(uint32_t(ratio) << (25 - inBits));
    int32_t p = kAtanLeading;
    for (int k = 9; k >= 0; --k) {
        const int64_t product = (x - kAtanNodes[k]) * p;
        // The product carries 50 fraction bits; adding 2^24 before the shift rounds it back to 25.
        // The addition is unsigned so that a carry past 32 bits wraps instead of being undefined.
        p = int32_t(uint32_t((product + (int64_t(1) << 24)) >> 25) + uint32_t(kAtanCoefficients[k]));
    }
    // At 25 output bits there is nothing to drop, and the rounding shift of 24 - outBits would be
    // negative.
    if (outBits < 25) return int32_t((int64_t(p) + (int64_t(1) << (24 - outBits))) >> (25 - outBits));
    return p;
}

// Angle of the point (x, y) in degrees, from -180 to 180. The limit of 23 output bits comes from
// the half turn: 180 × 2^23 still fits int32, 180 × 2^24 does not.
int32_t fixedAtan2(int32_t y, int32_t x, int inBits, int outBits) {
    assert(inBits >= 0 && inBits <= 25 && outBits >= 0 && outBits <= 23);
    const auto constantAngle = [outBits](uint32_t angle20) {
        if (outBits < 20) return int32_t((angle20 + (1u << (19 - outBits))) >> (20 - outBits));
        return int32_t(angle20 << (outBits - 20));
    };
    const int32_t rightAngle = constantAngle(kRightAngle20);
    const int32_t halfTurn = constantAngle(kHalfTurn20);

    // Must come before the division by x. A y of 0 counts as positive here, so the origin gives 90
    // degrees.
    if (x == 0) return y < 0 ? -rightAngle : rightAngle;

    // The extra bit in the shift is the one roundedRatio rounds away. With 16 bits, y = 1 and x =
    // 2 give 131072 / 2 = 65536, halved to 32768, which is 0.5.
    const int32_t ratio = y == 0 ? 0 : roundedRatio(int64_t(y) << (inBits + 1), x);
    const bool negative = ratio < 0;
    // The saturated minimum cannot be negated in int32, so the maximum stands in for it.
    const int32_t magnitude = ratio == std::numeric_limits<int32_t>::min()
                                  ? std::numeric_limits<int32_t>::max()
                                  : (negative ? -ratio : ratio);
    const int32_t one = int32_t(1) << inBits;

    // Above 1 the polynomial is used on the reciprocal: atan(r) = 90 - atan(1/r).
    int32_t angle;
    if (magnitude > one) {
        // For y = 2 and x = 1 with 16 bits the magnitude is 131072 and its reciprocal 32768, or
        // 0.5, so the angle is 90 - 26.57 = 63.43 degrees. The magnitude exceeds one here, so the
        // divisor is not 0.
        const int32_t reciprocal = roundedRatio(int64_t(one) << (inBits + 1), magnitude);
        angle = rightAngle - fixedAtanPoly(reciprocal, inBits, outBits);
    } else {
        angle = fixedAtanPoly(magnitude, inBits, outBits);
    }
    if (negative) angle = -angle;
    // The ratio cannot tell opposite quadrants apart, so the sign of y picks the half turn: (-1,
    // 1) has the ratio -1 and gives -45 + 180 = 135, while (-1, -1) gives 45 - 180 = -135. A y of
    // 0 with negative x gives 180.
    if (x < 0) angle += y >= 0 ? halfTurn : -halfTurn;
    return angle;
}

}  // namespace Zunder
