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

namespace trig {

double SinExact(double x);
double CosExact(double x);

// Both at once, for the cost of little more than one.
void SinCosExact(double x, double& sine, double& cosine);

}  // namespace trig
