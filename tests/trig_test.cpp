// Cosine and sine of our own: the same bits on every platform, the correctly
// rounded value for the arguments that are hard for a runtime (huge ones,
// ones near 2^63, exact multiples of 90 degrees, denormals, signed zeros),
// the short way giving the long way's bits wherever it answers, and the arc
// points built from them.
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

// The short way against the long way. Wherever the short way answers, it
// must give the long way's bits; the functions must give them everywhere,
// also where the short way declines. `declined` counts those, so that a
// sweep can show it reached the fallback.
struct WayCount {
    long answered = 0;
    long declined = 0;
};

::testing::AssertionResult SameWays(double x, WayCount& count) {
    double ls = 0, lc = 0, ss = 0, sc = 0, bs = 0, bc = 0;
    trig::SinCosLongWay(x, ls, lc);
    if (trig::SinCosShortWay(x, ss, sc)) {
        ++count.answered;
        if (!SameBits(ss, ls) || !SameBits(sc, lc))
            return ::testing::AssertionFailure() << "short way at " << Hex(x) << ": " << Hex(ss) << ", " << Hex(sc)
                                                 << "; long way " << Hex(ls) << ", " << Hex(lc);
    } else {
        ++count.declined;
    }
    trig::SinCosExact(x, bs, bc);
    if (!SameBits(bs, ls) || !SameBits(bc, lc) || !SameBits(trig::SinExact(x), ls) || !SameBits(trig::CosExact(x), lc))
        return ::testing::AssertionFailure() << "at " << Hex(x) << ": " << Hex(bs) << ", " << Hex(bc) << "; long way "
                                             << Hex(ls) << ", " << Hex(lc);
    return ::testing::AssertionSuccess();
}

// The doubles from `steps` below x to `steps` above it.
template <typename F>
void AroundEach(double x, int steps, F&& f) {
    double lo = x, hi = x;
    f(x);
    for (int i = 0; i < steps; ++i) {
        lo = std::nextafter(lo, -kInf);
        hi = std::nextafter(hi, kInf);
        f(lo);
        f(hi);
    }
}

// Old angles in degrees as the arcs turn them into radians: every 1/64
// degree over four turns each way, and every float degree around the
// multiples of 90 (whose sine or cosine is tiny).
TEST(TrigShortWayTest, GivesTheLongWaysBitsForOldAngles) {
    WayCount count;
    for (int i = -1440 * 64; i <= 1440 * 64; ++i)
        ASSERT_TRUE(SameWays(static_cast<double>(static_cast<float>(i / 64.0)) / 180.0 * kPi, count));
    for (int q = -40; q <= 40; ++q) {
        float d = static_cast<float>(90 * q);
        for (int i = 0; i < 64; ++i) d = std::nextafter(d, -std::numeric_limits<float>::infinity());
        for (int i = 0; i < 129; ++i, d = std::nextafter(d, std::numeric_limits<float>::infinity()))
            ASSERT_TRUE(SameWays(static_cast<double>(d) / 180.0 * kPi, count));
    }
    EXPECT_GT(count.declined, 0) << "no angle reached the long way";
    EXPECT_GT(count.answered, 50 * count.declined) << count.declined << " of " << count.answered + count.declined;
}

// Doubles of every size the short way takes and a little beyond, signs
// mixed: a few thousand per binade.
TEST(TrigShortWayTest, GivesTheLongWaysBitsAtEverySize) {
    WayCount count;
    std::mt19937_64 gen(20270102);
    for (int e = -30; e <= 20; ++e) {
        for (int i = 0; i < 4000; ++i) {
            const uint64_t mant = gen() & 0x000FFFFFFFFFFFFFull;
            const uint64_t sign = (gen() & 1) << 63;
            const double x = std::bit_cast<double>(sign | (static_cast<uint64_t>(e + 1023) << 52) | mant);
            ASSERT_TRUE(SameWays(x, count));
        }
    }
    EXPECT_GT(count.declined, 0);
}

// Where the short way's own steps change: the doubles next to multiples of
// pi/2 (tiny results), next to the table's points and the half-way points
// between them (where the rounding of x 128/pi picks one or the other), and
// at the edges of its range and of the tiny arguments.
TEST(TrigShortWayTest, GivesTheLongWaysBitsWhereItsStepsChange) {
    WayCount count;
    for (int k = 1; k <= 4096; ++k) {
        AroundEach(k * (kPi / 2), 8, [&](double x) { ASSERT_TRUE(SameWays(x, count)); });
        AroundEach(-k * (kPi / 2), 2, [&](double x) { ASSERT_TRUE(SameWays(x, count)); });
    }
    for (double k : {1.0, 2.0, 3.0, 1000.0, 1e6, 1e7, 0x1p23, 10680000.0}) {
        AroundEach(k * kPi / 2 * 0x1p-6, 64, [&](double x) { ASSERT_TRUE(SameWays(x, count)); });  // k pi/128
        AroundEach((k + 0.5) * kPi / 2 * 0x1p-6, 64, [&](double x) { ASSERT_TRUE(SameWays(x, count)); });
        AroundEach((k - 0.5) * kPi / 2 * 0x1p-6, 64, [&](double x) { ASSERT_TRUE(SameWays(x, count)); });
    }
    for (double x : {0x1p18, 0x1p-27, kPi / 4, kPi / 2, kPi, 0x1p19}) {
        AroundEach(x, 64, [&](double v) { ASSERT_TRUE(SameWays(v, count)); });
        AroundEach(-x, 64, [&](double v) { ASSERT_TRUE(SameWays(v, count)); });
    }
    EXPECT_GT(count.declined, 0);
}

// Values whose sine or cosine lies close to half-way between two doubles,
// found among many angles by the short way's declining, and their
// neighbours: the fallback taken hundreds of times.
TEST(TrigShortWayTest, GivesTheLongWaysBitsNearRoundingBoundaries) {
    std::mt19937_64 gen(31);
    std::uniform_real_distribution<double> angle(-20.0, 20.0);
    WayCount count;
    std::vector<double> hard;
    for (int i = 0; i < 200000 && hard.size() < 300; ++i) {
        const double x = angle(gen);
        double s = 0, c = 0;
        if (!trig::SinCosShortWay(x, s, c)) hard.push_back(x);
    }
    ASSERT_GE(hard.size(), 100u);
    for (double x : hard) AroundEach(x, 4, [&](double v) { ASSERT_TRUE(SameWays(v, count)); });
    EXPECT_GE(count.declined, static_cast<long>(hard.size()));
}

// The arguments that take no computation or only the long way, on both
// ways: non-finite, signed zeros, denormals, huge.
TEST(TrigShortWayTest, GivesTheLongWaysBitsForSpecialArguments) {
    WayCount count;
    for (double x : {kInf, -kInf, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                     0.0, -0.0, 0x0.0000000000001p-1022, -0x1.0p-1022, 0x1.fffffffffffffp-28, 1e19, -1e22,
                     0x1.6ac5b262ca1ffp+849, 0x1.fffffffffffffp+1023, -0x1.fffffffffffffp+1023}) {
        double ls = 0, lc = 0, bs = 0, bc = 0;
        trig::SinCosLongWay(x, ls, lc);
        trig::SinCosExact(x, bs, bc);
        if (std::isnan(x)) {
            EXPECT_TRUE(std::isnan(ls) && std::isnan(lc) && std::isnan(bs) && std::isnan(bc)) << Hex(x);
            continue;
        }
        EXPECT_TRUE(SameWays(x, count));
    }
}

// The same bits on every platform: a digest of the sines and cosines of
// every 1/64 degree over four turns each way and of doubles of every size
// up to 2^20, the value the long way gives on x86-64. A build whose
// arithmetic differs anywhere in the sweep fails here.
TEST(TrigShortWayTest, GivesTheSameBitsOnEveryPlatform) {
    uint64_t digest = 14695981039346656037ull;
    auto mix = [&](double v) {
        const uint64_t b = std::bit_cast<uint64_t>(v);
        for (int i = 0; i < 64; i += 8) digest = (digest ^ ((b >> i) & 0xFF)) * 1099511628211ull;
    };
    auto both = [&](double x) {
        double s = 0, c = 0;
        trig::SinCosExact(x, s, c);
        mix(s);
        mix(c);
    };
    for (int i = -1440 * 64; i <= 1440 * 64; ++i) both(static_cast<double>(static_cast<float>(i / 64.0)) / 180.0 * kPi);
    std::mt19937_64 gen(20270103);
    for (int e = -30; e <= 20; ++e)
        for (int i = 0; i < 1000; ++i)
            both(std::bit_cast<double>((static_cast<uint64_t>(e + 1023) << 52) | (gen() & 0x000FFFFFFFFFFFFFull)));
    EXPECT_EQ(digest, 0x5f880b55c7eae2a6ull) << std::hex << digest;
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

// Both at once through a worker's memo: angles that come back, angles that
// share a slot, +0.0 and -0.0, and NaN, in an order that mixes them, must
// each give what computing anew gives, through either of two memos (two
// workers) and without one.
TEST(TrigExactTest, BothAtOnceGiveTheSameBitsWhenAnglesComeBack) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<float> degrees(-720.0f, 720.0f);
    std::vector<double> angles = {0.0, -0.0, std::nan(""), 1e300, -1e-320};
    for (int i = 0; i < 500; ++i) angles.push_back(static_cast<double>(degrees(gen)) / 180.0 * 3.141592653589793);
    std::uniform_int_distribution<size_t> pick(0, angles.size() - 1);
    trig::SinCosMemo one, two;
    for (int i = 0; i < 20000; ++i) {
        const double x = angles[pick(gen)];
        trig::SinCosMemo* const memo = (i % 3 == 0) ? nullptr : (i % 3 == 1) ? &one : &two;
        double s = 0, c = 0;
        trig::SinCosExact(x, s, c, memo);
        ASSERT_TRUE(SameBits(s, trig::SinExact(x))) << Hex(x) << (memo ? " through a memo" : "");
        ASSERT_TRUE(SameBits(c, trig::CosExact(x))) << Hex(x) << (memo ? " through a memo" : "");
    }
}
