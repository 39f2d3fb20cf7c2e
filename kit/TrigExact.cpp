// Platform-independent cosine and sine: exact argument reduction by integer
// multiplication with the binary digits of 2/pi, then Taylor polynomials in
// double-double arithmetic. Only IEEE double additions and multiplications
// are used, each rounded once (this file is built without contraction into
// fused multiply-adds), so every build computes the same bits.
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


void Compute(double x, double& sine, double& cosine) {
    if (!Finite(x)) {
        sine = cosine = x - x;  // NaN for infinities and NaN
        return;
    }
    const double ax = Abs(x);
    if (ax < kTiny) {
        sine = x;
        cosine = 1.0;
        return;
    }
    DD r = {ax, 0.0};
    const int n = ax <= kPiOver4 ? 0 : ax < kMediumLimit ? ReduceMedium(ax, r) : Reduce(ax, r);
    const DD z = Mul(r, r);
    const double s = SinKernel(r, z), c = CosKernel(z);
    double vs = 0, vc = 0;
    switch (n) {
        case 0: vs = s, vc = c; break;
        case 1: vs = c, vc = -s; break;
        case 2: vs = -s, vc = -c; break;
        default: vs = -c, vc = s; break;
    }
    sine = x < 0 ? -vs : vs;
    cosine = vc;
}

// The last values computed on this thread, by the argument's bits: a range
// check and the items built after it take the same angles one after the
// other, so the second computation of each is a look-up. A pure function's
// memo: a hit gives exactly the bits that computing again would.
struct MemoEntry {
    uint64_t key;
    double sine;
    double cosine;
};
constexpr int kMemoBits = 6;
using Memo = std::array<MemoEntry, std::size_t{1} << kMemoBits>;
constexpr Memo EmptyMemo() {
    Memo m{};
    for (MemoEntry& e : m) e = MemoEntry{0, 0.0, 1.0};  // the key 0 is +0.0, whose sine is 0 and cosine 1
    return m;
}
thread_local Memo t_memo = EmptyMemo();

}  // namespace

void SinCosExact(double x, double& sine, double& cosine) {
    const uint64_t key = std::bit_cast<uint64_t>(x);
    MemoEntry& e = t_memo[static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kMemoBits))];
    if (e.key != key) {
        Compute(x, e.sine, e.cosine);
        e.key = key;
    }
    sine = e.sine;
    cosine = e.cosine;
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

}  // namespace trig
