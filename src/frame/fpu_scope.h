// The floating-point environment SQLite's arithmetic is written for, held for
// the duration of one entry point: SSE with every exception masked, round to
// nearest, no flush-to-zero, no denormals-are-zero (SQLite relies on masked
// exceptions: 1e308*10 is Inf, not a trap). Hosts call with whatever their
// thread has: other rounding, flush-to-zero, unmasked exceptions.
//
// On 32-bit Windows (SQH_NO_X87) nothing in the library depends on the
// thread's state: SQLite and the library are compiled without floating-point
// instructions, and the compiler's routines that do the work hold SQLite's
// MXCSR only once REAL arithmetic starts. The frame then only marks the call
// and hands the thread's MXCSR back; the x87 is never read or changed. Elsewhere (x86-64)
// SQLite's doubles are SSE and the C library's math may use the x87: the
// scope reads the x87 control word and status and the MXCSR, loads SQLite's where they
// differ, and puts back the thread's, exception flags included.
#pragma once

#include <cstdint>

#if SQH_NO_X87
#include "sse_hold.h"
#endif

namespace sqh::frame {

#if SQH_NO_X87

// SQLite's MXCSR is held from its first REAL operation on (sse_hold.h), and
// the frame gives the thread's back as the call ends. The thread word marks
// the call as inside an entry point while it lasts and is put back as the
// frame found it: a call from a host callback (which runs outside, see
// callback_crossing.cpp) leaves the callback's MXCSR as it found it.
class fpu_scope {
 public:
  [[gnu::always_inline]] fpu_scope() : outer_(sqh_sse_frame_enter()) {}
  [[gnu::always_inline]] ~fpu_scope() { sqh_sse_frame_leave(outer_); }

  fpu_scope(const fpu_scope &) = delete;
  fpu_scope &operator=(const fpu_scope &) = delete;

 private:
  std::uint32_t outer_;
};

#elif defined(__i386__) || defined(__x86_64__)

class fpu_scope {
 public:
  // x87: every exception masked, 64-bit precision, round to nearest.
  static constexpr std::uint16_t sqlite_control = 0x037F;
  // SSE: every exception masked, round to nearest, no flush-to-zero, no
  // denormals-are-zero.
  static constexpr std::uint32_t sqlite_mxcsr = 0x1F80;

  fpu_scope() {
    std::uint16_t status;
    asm volatile("fnstcw %0\n\tfnstsw %1" : "=m"(host_control_), "=m"(status) : : "memory");
    host_x87_flags_ = status & x87_flag_bits;
    // The infinity-control bit (12) and the reserved bits do nothing.
    x87_changed_ = (host_control_ & 0x0F3F) != (sqlite_control & 0x0F3F);
    if (x87_changed_) asm volatile("fldcw %0" : : "m"(sqlite_control) : "memory");
    asm volatile("stmxcsr %0" : "=m"(host_mxcsr_) : : "memory");
    if ((host_mxcsr_ & ~mxcsr_flag_bits) != sqlite_mxcsr)
      asm volatile("ldmxcsr %0" : : "m"(sqlite_mxcsr) : "memory");
  }

  ~fpu_scope() {
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=m"(status) : : "memory");
    if ((status & x87_flag_bits) != host_x87_flags_) {
      // The exception flags SQLite raised go, the host's own come back (under
      // an unmasking control word a new one would trap at the host's next x87
      // instruction). The rest of the environment is kept as it is.
      x87_environment env;
      asm volatile("fnstenv %0" : "=m"(env) : : "memory");
      env.control = host_control_;
      env.status = static_cast<std::uint16_t>((env.status & ~x87_flag_bits) | host_x87_flags_);
      asm volatile("fldenv %0" : : "m"(env) : "memory");
    } else if (x87_changed_) {
      asm volatile("fldcw %0" : : "m"(host_control_) : "memory");
    }
    // Loading is cheap, and puts back the host's exception flags too.
    asm volatile("ldmxcsr %0" : : "m"(host_mxcsr_) : "memory");
  }

  fpu_scope(const fpu_scope &) = delete;
  fpu_scope &operator=(const fpu_scope &) = delete;

 private:
  // The exception flags, stack fault and error summary of the status word.
  static constexpr std::uint16_t x87_flag_bits = 0x00FF;
  static constexpr std::uint32_t mxcsr_flag_bits = 0x003F;

  // FNSTENV's 28-byte image in 32-bit protected mode (also used in 64-bit mode).
  struct x87_environment {
    std::uint16_t control, unused0;
    std::uint16_t status, unused1;
    std::uint32_t rest[5];
  };

  std::uint16_t host_control_;
  std::uint16_t host_x87_flags_;
  bool x87_changed_;
  std::uint32_t host_mxcsr_;
};

#else

// Elsewhere SQLite's arithmetic does not depend on a mode of the thread.
class fpu_scope {};

#endif

}  // namespace sqh::frame
