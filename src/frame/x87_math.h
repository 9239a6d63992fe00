/* The C run time's math functions that SQLite calls, run for it on the x87.
 *
 * On 32-bit Windows SQLite is compiled without x87 instructions, and so in a
 * calling convention that returns doubles in EDX:EAX, where the run time's
 * functions compute on the x87 and return in ST(0). Each one is reached
 * through sqh_x87_NAME (x87_math.c), which runs it at the x87 state the run
 * time is written for, puts the thread's x87 state back as it was, and
 * returns the double's bits: a 64-bit integer comes back in EDX:EAX in both
 * conventions. sqrt is not among them: SSE2's square root is correctly
 * rounded. */
#ifndef SQH_X87_MATH_H
#define SQH_X87_MATH_H

/* clang-format off */
#define SQH_X87_MATH_1(F)                                                             \
  F(acos) F(acosh) F(asin) F(asinh) F(atan) F(atanh) F(ceil) F(cos) F(cosh) F(exp) \
  F(floor) F(log) F(log10) F(log2) F(sin) F(sinh) F(tan) F(tanh) F(trunc)
/* clang-format on */
#define SQH_X87_MATH_2(F) F(atan2) F(fmod) F(pow)

#define SQH_DECLARE_X87_1(name) unsigned long long sqh_x87_##name(double x);
#define SQH_DECLARE_X87_2(name) unsigned long long sqh_x87_##name(double x, double y);
SQH_X87_MATH_1(SQH_DECLARE_X87_1)
SQH_X87_MATH_2(SQH_DECLARE_X87_2)
#undef SQH_DECLARE_X87_1
#undef SQH_DECLARE_X87_2

#endif
