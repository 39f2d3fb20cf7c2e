// Cosine and sine in double precision, computed the same way on every
// platform: an exact argument reduction (the argument's binary digits times
// enough digits of 2/pi, in integer arithmetic) followed by Taylor
// polynomials evaluated in double-double arithmetic. Nothing here calls the C
// runtime's trigonometric functions, whose results for large arguments
// differ between runtimes (some do not reduce the argument exactly at all).
//
// For every finite argument the result is the exactly reduced value rounded
// to the nearest double, up to an error of about 2^-90 relative before that
// rounding; so it is the correctly rounded value except when the true value
// lies within that distance of a rounding boundary. Infinities and NaN give
// NaN. Signs: SinExact(-0.0) is -0.0, CosExact(-0.0) is 1.
#pragma once

#include <array>
#include <cstdint>

namespace trig {

// The last values computed, by the argument's bits: a range check and the
// items built after it take the same angles one after the other, so the
// second computation of each is a look-up. A pure function's memo: a hit
// gives exactly the bits that computing again would. Each worker of a
// conversion keeps one among its reused buffers (kit/ConvertSession.h) and
// hands it to the arc code.
class SinCosMemo {
public:
    SinCosMemo();
    void SinCos(double x, double& sine, double& cosine);

private:
    struct Entry {
        uint64_t key;
        double sine;
        double cosine;
    };
    static constexpr int kBits = 6;
    std::array<Entry, std::size_t{1} << kBits> m_entries;
};

double SinExact(double x);
double CosExact(double x);

// Both at once, for the cost of little more than one; through `memo` when
// one is given.
void SinCosExact(double x, double& sine, double& cosine);
void SinCosExact(double x, double& sine, double& cosine, SinCosMemo* memo);

// The two ways the functions above take, for tests and benchmarks. The long
// way always reduces and sums the series as described. The short way, for
// |x| below 2^18, computes the values to about 2^-62 and keeps them only
// where that shows that the long way rounds to the same doubles; it returns
// false (and leaves sine and cosine unspecified) where it cannot show it:
// near a rounding boundary, and for |x| from 2^18 on. The functions above
// take the short way where it succeeds and the long way elsewhere, so they
// give the long way's bits for every argument.
void SinCosLongWay(double x, double& sine, double& cosine);
bool SinCosShortWay(double x, double& sine, double& cosine);

}  // namespace trig
