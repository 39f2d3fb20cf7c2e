// Platform-independent cosine and sine: exact argument reduction by integer
// multiplication with the binary digits of 2/pi, then Taylor polynomials in
// double-double arithmetic. Only IEEE double additions and multiplications
// are used, each rounded once (this file is built without contraction into
// fused multiply-adds), so every build computes the same bits.
//
// The long way is costly. Moderate arguments take a short way
// first (a table of 64 points per quadrant and short series), which gives
// the same values to about 2^-62 and keeps them only where that is close
// enough to show how the long way rounds; near a rounding boundary it
// declines and the long way is taken. The results are the long way's bits
// either way.
#include "kit/TrigExact.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace trig {

namespace {

// ---------------------------------------------------------------------------
// Double-double arithmetic: a value hi + lo with |lo| <= half an ulp of hi.

struct DD {
    double hi;
    double lo;
};

// a + b exactly, as a rounded sum and its error.
DD TwoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    const double err = (a - (s - bb)) + (b - bb);
    return {s, err};
}

// a + b exactly when |a| >= |b| (or a is 0).
DD QuickTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// Splits a into two halves of 26 bits each (|a| well below 2^996).
void Split(double a, double& hi, double& lo) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    hi = c - (c - a);
    lo = a - hi;
}

// a * b exactly, as a rounded product and its error.
DD TwoProd(double a, double b) {
    const double p = a * b;
    double ah, al, bh, bl;
    Split(a, ah, al);
    Split(b, bh, bl);
    const double err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, err};
}

DD Add(DD a, DD b) {
    DD s = TwoSum(a.hi, b.hi);
    const DD t = TwoSum(a.lo, b.lo);
    s.lo += t.hi;
    s = QuickTwoSum(s.hi, s.lo);
    s.lo += t.lo;
    return QuickTwoSum(s.hi, s.lo);
}

DD Add(DD a, double b) {
    DD s = TwoSum(a.hi, b);
    s.lo += a.lo;
    return QuickTwoSum(s.hi, s.lo);
}

DD Mul(DD a, DD b) {
    DD p = TwoProd(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return QuickTwoSum(p.hi, p.lo);
}

DD Mul(DD a, double b) {
    DD p = TwoProd(a.hi, b);
    p.lo += a.lo * b;
    return QuickTwoSum(p.hi, p.lo);
}

DD Neg(DD a) { return {-a.hi, -a.lo}; }

// ---------------------------------------------------------------------------
// Constants.

// pi/2 as a double-double.
constexpr DD kPiOver2 = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};

// The largest double not above pi/4: arguments up to it need no reduction.
constexpr double kPiOver4 = 0x1.921fb54442d18p-1;

// Below 2^-27, sin x rounds to x and cos x to 1.
constexpr double kTiny = 0x1p-27;

// The fraction of 2/pi in 32-bit words, most significant first: word w holds
// the binary digits of weight 2^-(32w+1) down to 2^-(32w+32). The largest
// double needs words up to 37.
constexpr uint32_t kTwoOverPi[] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
};
constexpr int kTableWords = static_cast<int>(sizeof kTwoOverPi / sizeof kTwoOverPi[0]);

// Words of 2/pi taken per reduction, and the fraction bits kept of the
// product: 256 bits of 2/pi leave at least 223 bits below the binary point,
// of which 160 are kept. The closest a double comes to a multiple of pi/2 is
// about 2^-61 quadrants, so at least 98 significant bits remain.
constexpr int kWindowWords = 8;
constexpr int kFractionWords = 5;
constexpr int kProductWords = kWindowWords + 2;

// The 32 bits of the little-endian number p starting at bit `pos`.
uint32_t BitsAt(const uint32_t (&p)[kProductWords], int pos) {
    const int limb = pos / 32;
    const int off = pos % 32;
    const uint64_t lo = limb < kProductWords ? p[limb] : 0;
    const uint64_t hi = limb + 1 < kProductWords ? p[limb + 1] : 0;
    return static_cast<uint32_t>(((hi << 32) | lo) >> off);
}

// Reduces |x| > pi/4 (finite, so a normal number): |x| = (n + f) * pi/2 with
// n an integer and |f| <= 1/2. Returns n mod 4 and r = f * pi/2.
int Reduce(double x, DD& r) {
    const uint64_t bits = std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFFull;
    const int biased = static_cast<int>(bits >> 52);
    const uint64_t mant = (bits & 0x000FFFFFFFFFFFFFull) | (1ull << 52);
    const int e = biased - 1075;  // |x| = mant * 2^e

    // Words of 2/pi whose every product with mant is a multiple of 4 add
    // nothing to the quadrant or the fraction: skip them.
    const int first = e >= 34 ? (e - 34) / 32 + 1 : 0;
    uint32_t window[kWindowWords];  // little-endian
    for (int i = 0; i < kWindowWords; ++i) {
        const int w = first + kWindowWords - 1 - i;
        window[i] = w < kTableWords ? kTwoOverPi[w] : 0;
    }

    // product = mant * window, exactly; its binary point lies `point` bits up.
    const uint32_t m[2] = {static_cast<uint32_t>(mant), static_cast<uint32_t>(mant >> 32)};
    uint32_t product[kProductWords] = {};
    for (int j = 0; j < 2; ++j) {
        uint64_t carry = 0;
        for (int i = 0; i < kWindowWords; ++i) {
            const uint64_t t = static_cast<uint64_t>(m[j]) * window[i] + product[i + j] + carry;
            product[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        product[kWindowWords + j] = static_cast<uint32_t>(carry);
    }
    const int point = 32 * (first + kWindowWords) - e;

    int n = static_cast<int>(BitsAt(product, point) & 3u);
    uint32_t frac[kFractionWords];  // little-endian, value frac * 2^-160
    for (int i = 0; i < kFractionWords; ++i) frac[i] = BitsAt(product, point - 32 * (kFractionWords - i));

    // A fraction of one half or more belongs to the next quadrant: f - 1.
    const bool negative = (frac[kFractionWords - 1] & 0x80000000u) != 0;
    if (negative) {
        n = (n + 1) & 3;
        uint64_t borrow = 1;  // two's complement: ~frac + 1
        for (uint32_t& w : frac) {
            const uint64_t t = static_cast<uint64_t>(static_cast<uint32_t>(~w)) + borrow;
            w = static_cast<uint32_t>(t);
            borrow = t >> 32;
        }
    }

    // |f| as a double-double, from its most significant word down; every
    // word times its power of two is exact.
    DD f = {0.0, 0.0};
    double scale = 1.0;
    for (int i = kFractionWords - 1; i >= 0; --i) {
        scale *= 0x1p-32;
        f = Add(f, static_cast<double>(frac[i]) * scale);
    }
    r = Mul(f, kPiOver2);
    if (negative) r = Neg(r);
    return n;
}

// Below this, arguments are reduced with pi/2 in pieces (Cody and Waite):
// the quadrant count stays below 2^19, so its products with the first four
// pieces, of 33 significant bits each, are exact.
constexpr double kMediumLimit = 0x1p19;
constexpr double kTwoOverPiDouble = 0x1.45f306dc9c883p-1;
constexpr double kPiOver2Pieces[5] = {0x1.921fb54400000p+0, 0x1.0b4611a600000p-34, 0x1.3198a2e000000p-69,
                                      0x1.b839a25200000p-104, 0x1.27044533e63a0p-142};

// Reduces pi/4 < |x| < kMediumLimit as Reduce does. The first difference is
// exact (the two are within a factor of two of each other); the rest are
// summed in double-double, and pi/2 is held to 185 bits, so that even the
// doubles closest to a multiple of pi/2 here (r about 2^-61) keep some 90
// bits of r.
int ReduceMedium(double x, DD& r) {
    const int32_t k = static_cast<int32_t>(x * kTwoOverPiDouble + 0.5);
    const double n = k;
    DD s = TwoSum(x - n * kPiOver2Pieces[0], -(n * kPiOver2Pieces[1]));
    s = Add(s, -(n * kPiOver2Pieces[2]));
    s = Add(s, -(n * kPiOver2Pieces[3]));
    r = Add(s, -(n * kPiOver2Pieces[4]));
    return k & 3;
}

// ---------------------------------------------------------------------------
// Kernels for |r| <= pi/4 (a little beyond is fine). The series run until the
// next term is below 2^-100 of the result; the terms that matter above
// 2^-75 of it are summed in double-double, the rest in double.

// sin r = r + r z (-1/3! + z (1/5! + z (-1/7! + z T))), z = r^2, T the rest.
double SinKernel(DD r, DD z) {
    const double zh = z.hi;
    double t = 0x1.3f3ccdd165fa9p-84;  //  1/25!
    t = -0x1.761b41316381ap-75 + zh * t;  // -1/23!
    t = 0x1.71b8ef6dcf572p-66 + zh * t;  //  1/21!
    t = -0x1.2f49b46814157p-57 + zh * t;  // -1/19!
    t = 0x1.952c77030ad4ap-49 + zh * t;  //  1/17!
    t = -0x1.ae7f3e733b81fp-41 + zh * t;  // -1/15!
    t = 0x1.6124613a86d09p-33 + zh * t;  //  1/13!
    t = -0x1.ae64567f544e4p-26 + zh * t;  // -1/11!
    t = 0x1.71de3a556c734p-19 + zh * t;  //  1/9!
    DD s = Add(DD{-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73}, Mul(z, t));  // -1/7!
    s = Add(DD{0x1.1111111111111p-7, 0x1.1111111111111p-63}, Mul(z, s));       //  1/5!
    s = Add(DD{-0x1.5555555555555p-3, -0x1.5555555555555p-57}, Mul(z, s));      // -1/3!
    const DD result = Add(r, Mul(Mul(r, z), s));
    return result.hi;
}

// cos r = 1 + z (-1/2 + z (1/4! + z (-1/6! + z (1/8! + z T)))), z = r^2.
double CosKernel(DD z) {
    const double zh = z.hi;
    double t = -0x1.88e85fc6a4e5ap-89;  // -1/26!
    t = 0x1.f2cf01972f578p-80 + zh * t;  //  1/24!
    t = -0x1.0ce396db7f853p-70 + zh * t;  // -1/22!
    t = 0x1.e542ba4020225p-62 + zh * t;  //  1/20!
    t = -0x1.6827863b97d97p-53 + zh * t;  // -1/18!
    t = 0x1.ae7f3e733b81fp-45 + zh * t;  //  1/16!
    t = -0x1.93974a8c07c9dp-37 + zh * t;  // -1/14!
    t = 0x1.1eed8eff8d898p-29 + zh * t;  //  1/12!
    t = -0x1.27e4fb7789f5cp-22 + zh * t;  // -1/10!
    DD s = Add(DD{0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76}, Mul(z, t));    //  1/8!
    s = Add(DD{-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65}, Mul(z, s));      // -1/6!
    s = Add(DD{0x1.5555555555555p-5, 0x1.5555555555555p-59}, Mul(z, s));        //  1/4!
    s = Add(DD{-0.5, 0.0}, Mul(z, s));
    const DD result = Add(Mul(z, s), 1.0);
    return result.hi;
}

bool Finite(double x) { return (std::bit_cast<uint64_t>(x) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull; }

double Abs(double x) { return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFFull); }

// ---------------------------------------------------------------------------
// The fast path, for kTiny <= |x| < kFastLimit. It computes the same values
// to about 2^-62 relative in a shorter way, and keeps them only where it can
// show that the long way rounds to the same double; elsewhere (a few cases
// in a thousand) the long way is taken.
//
// |x| = k pi/128 + t with |t| <= pi/256 (a little more when x * 128/pi
// rounds across a half): the quadrant is k / 64, and within it
//   sin(a + t) = sin a + cos a t + [sin a (cos t - 1) + cos a (sin t - t)],
//   cos(a + t) = cos a - sin a t + [cos a (cos t - 1) - sin a (sin t - t)],
// a = (k mod 64) pi/128, from a table of sin a and cos a in double-double.
// The leading sum is exact (a product and a sum split into their rounded
// values and errors); the bracket, at most 2^-12.5 of the result, is summed
// in double, so its roundings stay within about 2^-64 of the result.

constexpr double kFastLimit = 0x1p18;  // k < 2^24
constexpr double k128OverPi = 0x1.45f306dc9c883p+5;

// pi/128 in pieces: three of 29 significant bits, whose products with k are
// exact, and the rest; the sum is within 2^-151 of pi/128.
constexpr double kStepPieces[4] = {0x1.921fb54000000p-6, 0x1.10b4612000000p-36, -0x1.676733b000000p-66,
                                   0x1.701b839a25205p-98};

// sin(i pi/128) and cos(i pi/128) for i = 0 to 63, each as the nearest double
// and the nearest double to the rest (worked out with 400 bits of pi).
struct SinCosPoint {
    double sinHi, sinLo, cosHi, cosLo;
};
constexpr SinCosPoint kSinCosTable[64] = {
    {0x0.0p+0, 0x0.0p+0, 0x1.0000000000000p+0, 0x0.0p+0},  // 0
    {0x1.92155f7a3667ep-6, -0x1.b1d63091a0130p-64, 0x1.ffd886084cd0dp-1, -0x1.1354d4556e4cbp-55},  // 1
    {0x1.91f65f10dd814p-5, -0x1.912bd0d569a90p-61, 0x1.ff621e3796d7ep-1, -0x1.c57bc2e24aa15p-57},  // 2
    {0x1.2d52092ce19f6p-4, -0x1.9a088a8bf6b2cp-59, 0x1.fe9cdad01883ap-1, 0x1.521ecd0c67e35p-57},  // 3
    {0x1.917a6bc29b42cp-4, -0x1.e2718d26ed688p-60, 0x1.fd88da3d12526p-1, -0x1.87df6378811c7p-55},  // 4
    {0x1.f564e56a9730ep-4, 0x1.a2704729ae56dp-59, 0x1.fc26470e19fd3p-1, 0x1.1ec8668ecaceep-55},  // 5
    {0x1.2c8106e8e613ap-3, 0x1.13000a89a11e0p-58, 0x1.fa7557f08a517p-1, -0x1.7a0a8ca13571fp-55},  // 6
    {0x1.5e214448b3fc6p-3, 0x1.531ff779ddac6p-57, 0x1.f8764fa714ba9p-1, 0x1.ab256778ffcb6p-56},  // 7
    {0x1.8f8b83c69a60bp-3, -0x1.26d19b9ff8d82p-57, 0x1.f6297cff75cb0p-1, 0x1.562172a361fd3p-56},  // 8
    {0x1.c0b826a7e4f63p-3, -0x1.af1439e521935p-62, 0x1.f38f3ac64e589p-1, -0x1.d7bafb51f72e6p-56},  // 9
    {0x1.f19f97b215f1bp-3, -0x1.42deef11da2c4p-57, 0x1.f0a7efb9230d7p-1, 0x1.52c7adc6b4989p-56},  // 10
    {0x1.111d262b1f677p-2, 0x1.824c20ab7aa9ap-56, 0x1.ed740e7684963p-1, 0x1.e82c791f59cc2p-56},  // 11
    {0x1.294062ed59f06p-2, -0x1.5d28da2c4612dp-56, 0x1.e9f4156c62ddap-1, 0x1.760b1e2e3f81ep-55},  // 12
    {0x1.4135c94176601p-2, 0x1.0c97c4afa2518p-56, 0x1.e6288ec48e112p-1, -0x1.16b56f2847754p-57},  // 13
    {0x1.58f9a75ab1fddp-2, -0x1.efdc0d58cf620p-62, 0x1.e212104f686e5p-1, -0x1.014c76c126527p-55},  // 14
    {0x1.7088530fa459fp-2, -0x1.44b19e0864c5dp-56, 0x1.ddb13b6ccc23cp-1, 0x1.83c37c6107db3p-55},  // 15
    {0x1.87de2a6aea963p-2, -0x1.72cedd3d5a610p-57, 0x1.d906bcf328d46p-1, 0x1.457e610231ac2p-56},  // 16
    {0x1.9ef7943a8ed8ap-2, 0x1.6da81290bdbabp-57, 0x1.d4134d14dc93ap-1, -0x1.4ef5295d25af2p-55},  // 17
    {0x1.b5d1009e15cc0p-2, 0x1.5b362cb974183p-57, 0x1.ced7af43cc773p-1, -0x1.e7b6bb5ab58aep-58},  // 18
    {0x1.cc66e9931c45ep-2, 0x1.6850e59c37f8fp-58, 0x1.c954b213411f5p-1, -0x1.2fb761e946603p-58},  // 19
    {0x1.e2b5d3806f63bp-2, 0x1.e0d891d3c6841p-58, 0x1.c38b2f180bdb1p-1, -0x1.6e0b1757c8d07p-56},  // 20
    {0x1.f8ba4dbf89abap-2, -0x1.2ec1fc1b776b8p-60, 0x1.bd7c0ac6f952ap-1, -0x1.825a732ac700ap-55},  // 21
    {0x1.073879922ffeep-1, -0x1.a5a014347406cp-55, 0x1.b728345196e3ep-1, -0x1.bc69f324e6d61p-55},  // 22
    {0x1.11eb3541b4b23p-1, -0x1.ef23b69abe4f1p-55, 0x1.b090a58150200p-1, -0x1.926da300ffccep-55},  // 23
    {0x1.1c73b39ae68c8p-1, 0x1.b25dd267f6600p-55, 0x1.a9b66290ea1a3p-1, 0x1.9f630e8b6dac8p-60},  // 24
    {0x1.26d054cdd12dfp-1, -0x1.5da743ef3770cp-55, 0x1.a29a7a0462782p-1, -0x1.128bb015df175p-56},  // 25
    {0x1.30ff7fce17035p-1, -0x1.efcc626f74a6fp-57, 0x1.9b3e047f38741p-1, -0x1.30ee286712474p-55},  // 26
    {0x1.3affa292050b9p-1, 0x1.e3e25e3954964p-56, 0x1.93a22499263fbp-1, 0x1.3d419a920df0bp-55},  // 27
    {0x1.44cf325091dd6p-1, 0x1.8076a2cfdc6b3p-57, 0x1.8bc806b151741p-1, -0x1.2c5e12ed1336dp-55},  // 28
    {0x1.4e6cabbe3e5e9p-1, 0x1.3c293edceb327p-57, 0x1.83b0e0bff976ep-1, -0x1.6f420f8ea3475p-56},  // 29
    {0x1.57d69348ceca0p-1, -0x1.75720992bfbb2p-55, 0x1.7b5df226aafafp-1, -0x1.0f537acdf0ad7p-56},  // 30
    {0x1.610b7551d2cdfp-1, -0x1.251b352ff2a37p-56, 0x1.72d0837efff96p-1, 0x1.0d4ef0f1d915cp-55},  // 31
    {0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55, 0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55},  // 32
    {0x1.72d0837efff96p-1, 0x1.0d4ef0f1d915cp-55, 0x1.610b7551d2cdfp-1, -0x1.251b352ff2a37p-56},  // 33
    {0x1.7b5df226aafafp-1, -0x1.0f537acdf0ad7p-56, 0x1.57d69348ceca0p-1, -0x1.75720992bfbb2p-55},  // 34
    {0x1.83b0e0bff976ep-1, -0x1.6f420f8ea3475p-56, 0x1.4e6cabbe3e5e9p-1, 0x1.3c293edceb327p-57},  // 35
    {0x1.8bc806b151741p-1, -0x1.2c5e12ed1336dp-55, 0x1.44cf325091dd6p-1, 0x1.8076a2cfdc6b3p-57},  // 36
    {0x1.93a22499263fbp-1, 0x1.3d419a920df0bp-55, 0x1.3affa292050b9p-1, 0x1.e3e25e3954964p-56},  // 37
    {0x1.9b3e047f38741p-1, -0x1.30ee286712474p-55, 0x1.30ff7fce17035p-1, -0x1.efcc626f74a6fp-57},  // 38
    {0x1.a29a7a0462782p-1, -0x1.128bb015df175p-56, 0x1.26d054cdd12dfp-1, -0x1.5da743ef3770cp-55},  // 39
    {0x1.a9b66290ea1a3p-1, 0x1.9f630e8b6dac8p-60, 0x1.1c73b39ae68c8p-1, 0x1.b25dd267f6600p-55},  // 40
    {0x1.b090a58150200p-1, -0x1.926da300ffccep-55, 0x1.11eb3541b4b23p-1, -0x1.ef23b69abe4f1p-55},  // 41
    {0x1.b728345196e3ep-1, -0x1.bc69f324e6d61p-55, 0x1.073879922ffeep-1, -0x1.a5a014347406cp-55},  // 42
    {0x1.bd7c0ac6f952ap-1, -0x1.825a732ac700ap-55, 0x1.f8ba4dbf89abap-2, -0x1.2ec1fc1b776b8p-60},  // 43
    {0x1.c38b2f180bdb1p-1, -0x1.6e0b1757c8d07p-56, 0x1.e2b5d3806f63bp-2, 0x1.e0d891d3c6841p-58},  // 44
    {0x1.c954b213411f5p-1, -0x1.2fb761e946603p-58, 0x1.cc66e9931c45ep-2, 0x1.6850e59c37f8fp-58},  // 45
    {0x1.ced7af43cc773p-1, -0x1.e7b6bb5ab58aep-58, 0x1.b5d1009e15cc0p-2, 0x1.5b362cb974183p-57},  // 46
    {0x1.d4134d14dc93ap-1, -0x1.4ef5295d25af2p-55, 0x1.9ef7943a8ed8ap-2, 0x1.6da81290bdbabp-57},  // 47
    {0x1.d906bcf328d46p-1, 0x1.457e610231ac2p-56, 0x1.87de2a6aea963p-2, -0x1.72cedd3d5a610p-57},  // 48
    {0x1.ddb13b6ccc23cp-1, 0x1.83c37c6107db3p-55, 0x1.7088530fa459fp-2, -0x1.44b19e0864c5dp-56},  // 49
    {0x1.e212104f686e5p-1, -0x1.014c76c126527p-55, 0x1.58f9a75ab1fddp-2, -0x1.efdc0d58cf620p-62},  // 50
    {0x1.e6288ec48e112p-1, -0x1.16b56f2847754p-57, 0x1.4135c94176601p-2, 0x1.0c97c4afa2518p-56},  // 51
    {0x1.e9f4156c62ddap-1, 0x1.760b1e2e3f81ep-55, 0x1.294062ed59f06p-2, -0x1.5d28da2c4612dp-56},  // 52
    {0x1.ed740e7684963p-1, 0x1.e82c791f59cc2p-56, 0x1.111d262b1f677p-2, 0x1.824c20ab7aa9ap-56},  // 53
    {0x1.f0a7efb9230d7p-1, 0x1.52c7adc6b4989p-56, 0x1.f19f97b215f1bp-3, -0x1.42deef11da2c4p-57},  // 54
    {0x1.f38f3ac64e589p-1, -0x1.d7bafb51f72e6p-56, 0x1.c0b826a7e4f63p-3, -0x1.af1439e521935p-62},  // 55
    {0x1.f6297cff75cb0p-1, 0x1.562172a361fd3p-56, 0x1.8f8b83c69a60bp-3, -0x1.26d19b9ff8d82p-57},  // 56
    {0x1.f8764fa714ba9p-1, 0x1.ab256778ffcb6p-56, 0x1.5e214448b3fc6p-3, 0x1.531ff779ddac6p-57},  // 57
    {0x1.fa7557f08a517p-1, -0x1.7a0a8ca13571fp-55, 0x1.2c8106e8e613ap-3, 0x1.13000a89a11e0p-58},  // 58
    {0x1.fc26470e19fd3p-1, 0x1.1ec8668ecaceep-55, 0x1.f564e56a9730ep-4, 0x1.a2704729ae56dp-59},  // 59
    {0x1.fd88da3d12526p-1, -0x1.87df6378811c7p-55, 0x1.917a6bc29b42cp-4, -0x1.e2718d26ed688p-60},  // 60
    {0x1.fe9cdad01883ap-1, 0x1.521ecd0c67e35p-57, 0x1.2d52092ce19f6p-4, -0x1.9a088a8bf6b2cp-59},  // 61
    {0x1.ff621e3796d7ep-1, -0x1.c57bc2e24aa15p-57, 0x1.91f65f10dd814p-5, -0x1.912bd0d569a90p-61},  // 62
    {0x1.ffd886084cd0dp-1, -0x1.1354d4556e4cbp-55, 0x1.92155f7a3667ep-6, -0x1.b1d63091a0130p-64},  // 63
};

// Bounds on the distance from the fast values to the long way's, with room.
// Relative: the bracket's roundings (the last two sums and products, and
// cos t - 1 itself, good to 3.5 ulps, times sin a, and the series' tails,
// together 2^-62.7 of the result; measured at most 2^-63.9 against 113-bit
// values over millions of angles) and the long way's own error (2^-90).
// Absolute: the reduction's error (k times 2^-151, and the roundings of its
// smallest pieces), which matters only where a result is tiny.
constexpr double kFastRelError = 0x1p-62;
constexpr double kFastAbsError = 0x1p-117;

// True when every value within `err` of hi + lo (|lo| <= half an ulp of hi)
// rounds to hi: when its distance from hi stays below half the gap to the
// nearer neighbour. Below a power of two that gap is half as wide.
bool RoundsTo(double hi, double lo, double err) {
    const uint64_t bits = std::bit_cast<uint64_t>(hi) & 0x7FFFFFFFFFFFFFFFull;
    const uint64_t exponent = bits & 0x7FF0000000000000ull;
    if (exponent <= (uint64_t{54} << 52)) return false;  // zero or tiny: never here, but never vouched for
    double half = std::bit_cast<double>(exponent - (uint64_t{53} << 52));  // half an ulp
    if ((bits & 0x000FFFFFFFFFFFFFull) == 0) half *= 0.5;
    return Abs(lo) + err < half;
}

// hi + lo = a + b exactly, for |a| >= |b| or a = 0; then the check above.
bool Settle(double a, double b, double& out) {
    const DD v = QuickTwoSum(a, b);
    out = v.hi;
    return RoundsTo(v.hi, v.lo, kFastRelError * Abs(v.hi) + kFastAbsError);
}

// Sine and cosine of ax (kTiny <= ax < kFastLimit); false when either could
// round otherwise than the long way rounds it.
bool ComputeFast(double ax, double& sine, double& cosine) {
    const int32_t k = static_cast<int32_t>(ax * k128OverPi + 0.5);
    const double kd = k;
    // t = ax - k pi/128 as a double-double: the first difference is exact
    // (the two within a factor of two of each other, or k = 0), and so are
    // the next two sums and their errors.
    const double y0 = ax - kd * kStepPieces[0];
    const DD a = TwoSum(y0, -(kd * kStepPieces[1]));
    const DD b = TwoSum(a.hi, -(kd * kStepPieces[2]));
    const DD t = TwoSum(b.hi, (a.lo + b.lo) - kd * kStepPieces[3]);

    // cos t - 1 and sin t - t, |t| < 2^-6.3: the first terms left out are
    // below 2^-69 of the results; -t.hi t.lo is cos t's share of t.lo.
    const double z = t.hi * t.hi;
    const double pz = -0.5 + z * (0x1.5555555555555p-5 + z * (-0x1.6c16c16c16c17p-10 + z * 0x1.a01a01a01a01ap-16));
    const double pc = z * pz - t.hi * t.lo;
    const double ps = t.hi * z * (-0x1.5555555555555p-3 + z * (0x1.1111111111111p-7 + z * -0x1.a01a01a01a01ap-13));

    const SinCosPoint& e = kSinCosTable[k & 63];
    const DD ps1 = TwoProd(e.cosHi, t.hi);
    const DD ms = TwoSum(e.sinHi, ps1.hi);
    const double cs =
        ((((ms.lo + ps1.lo) + e.sinLo) + (e.cosHi * t.lo + e.cosLo * t.hi)) + e.cosHi * ps) + e.sinHi * pc;
    const DD pc1 = TwoProd(e.sinHi, t.hi);
    const DD mc = TwoSum(e.cosHi, -pc1.hi);
    const double cc =
        ((((mc.lo - pc1.lo) + e.cosLo) - (e.sinHi * t.lo + e.sinLo * t.hi)) - e.sinHi * ps) + e.cosHi * pc;
    double s = 0, c = 0;
    if (!Settle(ms.hi, cs, s) || !Settle(mc.hi, cc, c)) return false;
    switch ((k >> 6) & 3) {
        case 0: sine = s, cosine = c; break;
        case 1: sine = c, cosine = -s; break;
        case 2: sine = -s, cosine = -c; break;
        default: sine = -c, cosine = s; break;
    }
    return true;
}

// The long way for ax >= kTiny: reduction to |r| <= pi/4, then the series.
void ComputeLong(double ax, double& sine, double& cosine) {
    DD r = {ax, 0.0};
    const int n = ax <= kPiOver4 ? 0 : ax < kMediumLimit ? ReduceMedium(ax, r) : Reduce(ax, r);
    const DD z = Mul(r, r);
    const double s = SinKernel(r, z), c = CosKernel(z);
    switch (n) {
        case 0: sine = s, cosine = c; break;
        case 1: sine = c, cosine = -s; break;
        case 2: sine = -s, cosine = -c; break;
        default: sine = -c, cosine = s; break;
    }
}

// The cases that need no computation; false for the others, with ax = |x|.
bool Trivial(double x, double& ax, double& sine, double& cosine) {
    if (!Finite(x)) {
        sine = cosine = x - x;  // NaN for infinities and NaN
        return true;
    }
    ax = Abs(x);
    if (ax < kTiny) {
        sine = x;
        cosine = 1.0;
        return true;
    }
    return false;
}

void Compute(double x, double& sine, double& cosine) {
    double ax = 0;
    if (Trivial(x, ax, sine, cosine)) return;
    double s = 0, c = 0;
    if (ax >= kFastLimit || !ComputeFast(ax, s, c)) ComputeLong(ax, s, c);
    sine = x < 0 ? -s : s;
    cosine = c;
}

}  // namespace

SinCosMemo::SinCosMemo() {
    for (Entry& e : m_entries) e = Entry{0, 0.0, 1.0};  // the key 0 is +0.0, whose sine is 0 and cosine 1
}

void SinCosMemo::SinCos(double x, double& sine, double& cosine) {
    const uint64_t key = std::bit_cast<uint64_t>(x);
    Entry& e = m_entries[static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits))];
    if (e.key != key) {
        Compute(x, e.sine, e.cosine);
        e.key = key;
    }
    sine = e.sine;
    cosine = e.cosine;
}

void SinCosExact(double x, double& sine, double& cosine) { Compute(x, sine, cosine); }

void SinCosExact(double x, double& sine, double& cosine, SinCosMemo* memo) {
    if (memo != nullptr)
        memo->SinCos(x, sine, cosine);
    else
        Compute(x, sine, cosine);
}

double SinExact(double x) {
    double s, c;
    Compute(x, s, c);
    return s;
}

double CosExact(double x) {
    double s, c;
    Compute(x, s, c);
    return c;
}

void SinCosLongWay(double x, double& sine, double& cosine) {
    double ax = 0;
    if (Trivial(x, ax, sine, cosine)) return;
    double s = 0, c = 0;
    ComputeLong(ax, s, c);
    sine = x < 0 ? -s : s;
    cosine = c;
}

bool SinCosShortWay(double x, double& sine, double& cosine) {
    double ax = 0;
    if (Trivial(x, ax, sine, cosine)) return true;
    double s = 0, c = 0;
    if (ax >= kFastLimit || !ComputeFast(ax, s, c)) return false;
    sine = x < 0 ? -s : s;
    cosine = c;
    return true;
}

}  // namespace trig
