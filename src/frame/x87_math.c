/* The C run time's math functions, for SQLite (see x87_math.h). Compiled in
 * the ordinary calling convention, with the x87. Each call saves the
 * thread's x87 environment (FNSTENV also masks every exception), runs the
 * function at 64-bit precision, round to nearest, every exception masked
 * (the state a MinGW program starts in, and so the one its run time gives
 * the same results in), and loads the saved environment back: the host's
 * control word and exception flags are as they were, whatever the function
 * raised. The MXCSR is SQLite's by then (sse_hold.c). */
#include <math.h>
#include <string.h>

#include "sse_hold.h"
#include "x87_math.h"

typedef struct {
  unsigned char bytes[28];
} x87_environment;

static const unsigned short run_time_control = 0x037F;

static unsigned long long bits_of(double d) {
  unsigned long long b;
  memcpy(&b, &d, sizeof b);
  return b;
}

static void enter(x87_environment *host) {
  sqh_sse_hold_once(); /* the run time may use SSE too */
  __asm__ volatile("fnstenv %0\n\tfldcw %1" : "=m"(*host) : "m"(run_time_control) : "memory");
}

static void leave(const x87_environment *host) {
  __asm__ volatile("fldenv %0" : : "m"(*host) : "memory");
}

#define SQH_DEFINE_X87_1(name)                  \
  unsigned long long sqh_x87_##name(double x) { \
    x87_environment host;                       \
    enter(&host);                               \
    const double r = name(x);                   \
    leave(&host);                               \
    return bits_of(r);                          \
  }
#define SQH_DEFINE_X87_2(name)                            \
  unsigned long long sqh_x87_##name(double x, double y) { \
    x87_environment host;                                 \
    enter(&host);                                         \
    const double r = name(x, y);                          \
    leave(&host);                                         \
    return bits_of(r);                                    \
  }
SQH_X87_MATH_1(SQH_DEFINE_X87_1)
SQH_X87_MATH_2(SQH_DEFINE_X87_2)
