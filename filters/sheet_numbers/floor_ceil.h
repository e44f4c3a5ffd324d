// floor and ceil for the number formats, written out so that the filters need no call
// into libm: the compiler inlines its own floor and ceil only where it judges the code
// hot, and one call left in a cold branch makes every program that loads the framework
// map libm at start. Same results as the C library's, signed zeros and NaN included.
#pragma once

#include <cmath>
#include <cstdint>

namespace pc {

inline double FloorWhole(double v) {
  // NaN, infinities and magnitudes from 2^52 on are whole already.
  if (!(std::fabs(v) < 4503599627370496.0)) return v;
  double t = double(int64_t(v));  // toward zero
  if (t > v) t -= 1.0;
  return std::copysign(t, v);  // floor(-0.0) is -0.0; floor(-0.5) is -1
}

inline double CeilWhole(double v) { return -FloorWhole(-v); }

}  // namespace pc
