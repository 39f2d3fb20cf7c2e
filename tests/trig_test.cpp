// Cosine and sine of our own: the same bits on every platform, the correctly
// rounded value for the arguments that are hard for a runtime (huge ones,
// ones near 2^63, exact multiples of 90 degrees, denormals, signed zeros),
// and the arc points built from them.
#include "kit/SymRecords.h"
#include "kit/TrigExact.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Doubles shown exactly, so that a failure tells one ulp from another.
std::string Hex(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

// Same value and same sign bit (so -0.0 differs from 0.0).
bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Distance in ulps between two finite doubles of any sign.
uint64_t UlpDistance(double a, double b) {
    auto key = [](double v) {
        const int64_t i = std::bit_cast<int64_t>(v);
        return i < 0 ? static_cast<int64_t>(INT64_MIN) - i : i;
    };
    const int64_t ka = key(a), kb = key(b);
    return ka > kb ? static_cast<uint64_t>(ka - kb) : static_cast<uint64_t>(kb - ka);
}

// Expected values: the exactly reduced sine and cosine rounded to the
// nearest double, worked out in rational arithmetic with 1800 bits of pi.
struct TrigCase {
    const char* name;
    double x;
    double sin;
    double cos;
    // False where the runtime, though it reduces exactly, keeps too few bits
    // of the reduced argument to come within an ulp.
    bool runtimeWithinAnUlp = true;
};

class TrigExactTest : public ::testing::TestWithParam<TrigCase> {};

TEST_P(TrigExactTest, GivesTheCorrectlyRoundedValue) {
    const TrigCase& c = GetParam();
    EXPECT_TRUE(SameBits(trig::SinExact(c.x), c.sin))
        << "sin(" << Hex(c.x) << ") = " << Hex(trig::SinExact(c.x)) << ", wanted " << Hex(c.sin);
    EXPECT_TRUE(SameBits(trig::CosExact(c.x), c.cos))
        << "cos(" << Hex(c.x) << ") = " << Hex(trig::CosExact(c.x)) << ", wanted " << Hex(c.cos);
}

// Where the runtime reduces exactly too, it may differ by one ulp at most
// (it rounds within an ulp, not always to the nearest).
TEST_P(TrigExactTest, IsWithinAnUlpOfTheRuntimeWhereThatIsAReference) {
    if (!mwtest::RuntimeTrigIsAReference()) GTEST_SKIP() << "this C runtime does not reduce large arguments exactly";
    const TrigCase& c = GetParam();
    if (!c.runtimeWithinAnUlp) GTEST_SKIP() << "the runtime is off by more than an ulp here";
    EXPECT_LE(UlpDistance(trig::SinExact(c.x), std::sin(c.x)), 1u) << "sin(" << Hex(c.x) << ")";
    EXPECT_LE(UlpDistance(trig::CosExact(c.x), std::cos(c.x)), 1u) << "cos(" << Hex(c.x) << ")";
}

TEST_P(TrigExactTest, BothAtOnceGiveTheSameBits) {
    const TrigCase& c = GetParam();
    double s = 0, co = 0;
    trig::SinCosExact(c.x, s, co);
    EXPECT_TRUE(SameBits(s, c.sin)) << Hex(c.x);
    EXPECT_TRUE(SameBits(co, c.cos)) << Hex(c.x);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrigExactTest,
    ::testing::Values(
        TrigCase{"Zero", 0.0, 0.0, 0x1.0000000000000p+0},
        TrigCase{"NegativeZero", -0.0, -0.0, 0x1.0000000000000p+0},
        TrigCase{"SmallestDenormal", 0x0.0000000000001p-1022, 0x0.0000000000001p-1022, 0x1.0000000000000p+0},
        TrigCase{"NegativeDenormal", -0x0.0000000000001p-1022, -0x0.0000000000001p-1022, 0x1.0000000000000p+0},
        TrigCase{"SmallestNormal", 0x1.0000000000000p-1022, 0x1.0000000000000p-1022, 0x1.0000000000000p+0},
        TrigCase{"TinyBelowCutoff", 0x1.fffffffffffffp-28, 0x1.fffffffffffffp-28, 0x1.0000000000000p+0},
        TrigCase{"TinyAtCutoff", 0x1.0000000000000p-27, 0x1.0000000000000p-27, 0x1.0000000000000p+0},
        TrigCase{"PiOver4", 0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
        TrigCase{"AbovePiOver4", 0x1.921fb54442d19p-1, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bccp-1},
        TrigCase{"One", 0x1.0000000000000p+0, 0x1.aed548f090ceep-1, 0x1.14a280fb5068cp-1},
        TrigCase{"Deg90", 0x1.921fb54442d18p+0, 0x1.0000000000000p+0, 0x1.1a62633145c07p-54},
        TrigCase{"Deg180", 0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53, -0x1.0000000000000p+0},
        TrigCase{"Deg270", 0x1.2d97c7f3321d2p+2, -0x1.0000000000000p+0, -0x1.a79394c9e8a0ap-53},
        TrigCase{"Deg360", 0x1.921fb54442d18p+2, -0x1.1a62633145c07p-52, 0x1.0000000000000p+0},
        TrigCase{"DegMinus90", -0x1.921fb54442d18p+0, -0x1.0000000000000p+0, 0x1.1a62633145c07p-54},
        TrigCase{"Deg720", 0x1.921fb54442d18p+3, -0x1.1a62633145c07p-51, 0x1.0000000000000p+0},
        TrigCase{"Deg3600", 0x1.f6a7a2955385ep+5, -0x1.60fafbfd97309p-49, 0x1.0000000000000p+0},
        TrigCase{"Deg36000000", 0x1.32cbd0fba43a7p+19, -0x1.2ab89826c3c3bp-34, 0x1.0000000000000p+0},
        TrigCase{"DegMinus36000090", -0x1.32cc033f9ae30p+19, -0x1.0000000000000p+0, 0x1.aff54e674fb62p-37},
        TrigCase{"Rad3e5", 0x1.24f8000000000p+18, 0x1.b6885f8d1df45p-4, -0x1.fd0e9ec921065p-1},
        TrigCase{"Rad1e15", 0x1.c6bf526340000p+49, 0x1.b76f88136cebap-1, -0x1.06c154609d33fp-1},
        TrigCase{"Rad1e19", 0x1.158e460913d00p+63, -0x1.daa805f702a5cp-1, -0x1.7fe7240949636p-2},
        TrigCase{"Rad1e22", 0x1.0f0cf064dd592p+73, -0x1.b453ab76bf397p-1, 0x1.0be2cef01c8f4p-1},
        TrigCase{"Below2Pow63", 0x1.fffffffffffffp+62, 0x1.fa7299b17573dp-1, -0x1.2ccaf641d4262p-3},
        TrigCase{"Two63", 0x1.0000000000000p+63, 0x1.fff6dfd42dc54p-1, 0x1.82aa375b3c33ep-7},
        TrigCase{"Above2Pow63", 0x1.0000000000001p+63, 0x1.e456b818e7397p-1, 0x1.4c0622a6e35dep-2},
        TrigCase{"MinusTwo63", -0x1.0000000000000p+63, -0x1.fff6dfd42dc54p-1, 0x1.82aa375b3c33ep-7},
        TrigCase{"Two64", 0x1.0000000000000p+64, 0x1.82a353118793dp-6, -0x1.ffdb7fa3fe34dp-1},
        TrigCase{"FloatMaxDegrees", 0x1.1df4690735697p+122, 0x1.f11d64be623f6p-1, 0x1.ea3d0999614b0p-3},
        TrigCase{"MinusFloatMaxDegrees", -0x1.1df4690735697p+122, -0x1.f11d64be623f6p-1, 0x1.ea3d0999614b0p-3},
        TrigCase{"Minus2_47e38Degrees", -0x1.9f21727cfeef4p+121, 0x1.256732f45b3b4p-2, -0x1.ea88748f4ed3ep-1},
        TrigCase{"Minus4_3e36", -0x1.9e132f23bd027p+121, 0x1.85d02521ef3c2p-1, 0x1.4bf2cd95b9b72p-1},
        // the double closest to a multiple of pi/2 (GNU libc: cos ...227p-61, 8 ulps off)
        TrigCase{"ClosestToQuadrant", 0x1.6ac5b262ca1ffp+849, 0x1.0000000000000p+0, -0x1.14ae72e6ba22fp-61, false},
        TrigCase{"Rad1e300", 0x1.7e43c8800759cp+996, -0x1.a2c16b010e385p-1, -0x1.2699022adc4c1p-1},
        TrigCase{"DoubleMax", 0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
        TrigCase{"MinusDoubleMax", -0x1.fffffffffffffp+1023, -0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
        // a / 180 * pi for old angles in degrees
        TrigCase{"Deg30", 30.0 / 180.0 * kPi, 0x1.fffffffffffffp-2, 0x1.bb67ae8584cabp-1},
        TrigCase{"Deg60", 60.0 / 180.0 * kPi, 0x1.bb67ae8584caap-1, 0x1.0000000000001p-1},
        TrigCase{"DegMinus135", -135.0 / 180.0 * kPi, -0x1.6a09e667f3bcdp-1, -0x1.6a09e667f3bccp-1}),
    [](const ::testing::TestParamInfo<TrigCase>& row) { return std::string(row.param.name); });

TEST(TrigExactTest, InfinitiesAndNotANumberGiveNotANumber) {
    for (double x : {kInf, -kInf, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(trig::SinExact(x))) << Hex(x);
        EXPECT_TRUE(std::isnan(trig::CosExact(x))) << Hex(x);
    }
}

TEST(TrigExactTest, OddSineEvenCosine) {
    std::mt19937_64 bits(20261222);
    for (int i = 0; i < 20000; ++i) {
        const double x = std::bit_cast<double>(bits() & 0x7FFFFFFFFFFFFFFFull);
        if (!std::isfinite(x)) continue;
        ASSERT_TRUE(SameBits(trig::SinExact(-x), -trig::SinExact(x))) << Hex(x);
        ASSERT_TRUE(SameBits(trig::CosExact(-x), trig::CosExact(x))) << Hex(x);
    }
}

// A large sample against the runtime where it is a reference: ordinary
// angles (radians from old angles in degrees, as the arcs compute them) and
// doubles of every size. Never more than an ulp apart, and nearly always
// equal (the runtime is not correctly rounded in a few cases per thousand).
TEST(TrigExactTest, AgreesWithTheRuntimeOverALargeSample) {
    if (!mwtest::RuntimeTrigIsAReference()) GTEST_SKIP() << "this C runtime does not reduce large arguments exactly";
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<float> degrees(-720.0f, 720.0f);
    long count = 0, differ = 0;
    auto check = [&](double x) {
        for (bool sine : {true, false}) {
            const double ours = sine ? trig::SinExact(x) : trig::CosExact(x);
            const double theirs = sine ? std::sin(x) : std::cos(x);
            ++count;
            if (SameBits(ours, theirs)) continue;
            ++differ;
            ASSERT_LE(UlpDistance(ours, theirs), 1u) << (sine ? "sin(" : "cos(") << Hex(x) << ")";
        }
    };
    for (int i = 0; i < 200000; ++i) check(static_cast<double>(degrees(gen)) / 180.0 * kPi);
    for (int i = 0; i < 200000; ++i) {
        const double x = std::bit_cast<double>(gen());
        if (std::isfinite(x)) check(x);
    }
    EXPECT_LT(differ * 100, count) << differ << " of " << count << " differ by an ulp";
}

// Arc points (form D) of radius 4999.6 about (5000, 5000) for old angles in
// degrees; the huge ones are the kind that damaged old files hold.
struct ArcCase {
    const char* name;
    double a1;
    double a2;
    SYMPOINT start;
    SYMPOINT end;
};

class ArcAngleTest : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ArcAngleTest, PointsFromTheCorrectlyRoundedCosineAndSine) {
    const ArcCase& c = GetParam();
    SYMPOINT start{}, end{};
    ArcPoints(5000, 5000, 4999.6, c.a1, c.a2, start, end);
    EXPECT_EQ(start.x, c.start.x);
    EXPECT_EQ(start.y, c.start.y);
    EXPECT_EQ(end.x, c.end.x);
    EXPECT_EQ(end.y, c.end.y);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArcAngleTest,
    ::testing::Values(
        ArcCase{"Quarter", 0.0, 0x1.6800000000000p+6, {10000, 5000}, {5000, 10000}},
        ArcCase{"HalfTurn", 0x1.6800000000000p+7, 0x1.0e00000000000p+8, {0, 5000}, {5000, 0}},
        ArcCase{"FullTurn", 0x1.6800000000000p+8, -0x1.6800000000000p+6, {10000, 5000}, {5000, 0}},
        ArcCase{"ManyTurns", 0x1.c200000000000p+11, -0x1.12a8ad0000000p+25, {10000, 5000}, {5000, 0}},
        ArcCase{"NegativeZero", -0.0, 0x0.0000000000001p-1022, {10000, 5000}, {10000, 5000}},
        ArcCase{"HugeFromOldFile", -0x1.73a4f00000000p+127, 0x1.fffffe0000000p+127, {210, 6433}, {6197, 9854}},
        ArcCase{"AroundTwo63", 0x1.0000000000000p+63, -0x1.0000000000000p+63, {768, 2338}, {768, 7662}},
        ArcCase{"Huge1e19", 0x1.158e460913d00p+63, -0x1.9e13300000000p+121, {9734, 6607}, {4204, 64}},
        ArcCase{"Infinite", kInf, -kInf, {0, 0}, {0, 0}}),
    [](const ::testing::TestParamInfo<ArcCase>& row) { return std::string(row.param.name); });

}  // namespace

// Both at once keep the last values of each thread: angles that come back,
// angles that share a slot, +0.0 and -0.0, and NaN, in an order that mixes
// them, must each give what computing anew gives.
TEST(TrigExactTest, BothAtOnceGiveTheSameBitsWhenAnglesComeBack) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<float> degrees(-720.0f, 720.0f);
    std::vector<double> angles = {0.0, -0.0, std::nan(""), 1e300, -1e-320};
    for (int i = 0; i < 500; ++i) angles.push_back(static_cast<double>(degrees(gen)) / 180.0 * 3.141592653589793);
    std::uniform_int_distribution<size_t> pick(0, angles.size() - 1);
    for (int i = 0; i < 20000; ++i) {
        const double x = angles[pick(gen)];
        double s = 0, c = 0;
        trig::SinCosExact(x, s, c);
        ASSERT_TRUE(SameBits(s, trig::SinExact(x))) << Hex(x);
        ASSERT_TRUE(SameBits(c, trig::CosExact(x))) << Hex(x);
    }
}
