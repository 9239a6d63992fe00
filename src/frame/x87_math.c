/* The C run time's math functions, for SQLite (see x87_math.h). Compiled in
 * the ordinary calling convention, with the x87. Each call saves the
 * thread's x87 environment (FNSTENV also masks every exception), runs the
 * function at 64-bit precision, round to nearest, every exception masked
 * (the state a MinGW program starts in, and so the one its run time gives
 * the same results in), and loads the saved environment back: the host's
 * control word and exception flags are as they were, whatever the function
 * raised. The MXCSR is SQLite's meanwhile (sse_hold.h): the run time may use
 * SSE too.
 *
 * FLDENV also loads the tag word, which empties the x87 registers: the asm
 * statements declare all eight clobbered, so the file is right whatever
 * -mfpmath it is compiled with. */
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

#define X87_REGISTERS "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"

static void enter(x87_environment *host) {
  __asm__ volatile("fnstenv %0\n\tfldcw %1"
                   : "=m"(*host)
                   : "m"(run_time_control)
                   : "memory", X87_REGISTERS);
}

static void leave(const x87_environment *host) {
  __asm__ volatile("fldenv %0" : : "m"(*host) : "memory", X87_REGISTERS);
}

#define SQH_DEFINE_X87_1(name)                  \
  unsigned long long sqh_x87_##name(double x) { \
    const uint32_t taken = sqh_sse_take();      \
    x87_environment host;                       \
    enter(&host);                               \
    const double r = name(x);                   \
    leave(&host);                               \
    sqh_sse_give_back(taken);                   \
    return bits_of(r);                          \
  }
#define SQH_DEFINE_X87_2(name)                            \
  unsigned long long sqh_x87_##name(double x, double y) { \
    const uint32_t taken = sqh_sse_take();                \
    x87_environment host;                                 \
    enter(&host);                                         \
    const double r = name(x, y);                          \
    leave(&host);                                         \
    sqh_sse_give_back(taken);                             \
    return bits_of(r);                                    \
  }
SQH_X87_MATH_1(SQH_DEFINE_X87_1)
SQH_X87_MATH_2(SQH_DEFINE_X87_2)
