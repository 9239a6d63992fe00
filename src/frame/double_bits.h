/* A double as its 64 bits and back, by copying: no floating-point
 * instruction, and no aliasing of one type through another. For the
 * library's integer-code routines (soft_float.c, src/math/hyperbolic.c). */
#pragma once

#include <stdint.h>
#include <string.h>

static inline uint64_t bits_of(double d) {
  uint64_t b;
  memcpy(&b, &d, sizeof b);
  return b;
}

static inline double double_of(uint64_t b) {
  double d;
  memcpy(&d, &b, sizeof d);
  return d;
}
