// The floating-point environment SQLite's arithmetic is written for, held for
// the duration of one entry point: SSE with every exception masked, round to
// nearest, no flush-to-zero, no denormals-are-zero (SQLite relies on masked
// exceptions: 1e308*10 is Inf, not a trap). Hosts call with whatever their
// thread has: other rounding, flush-to-zero, unmasked exceptions.
//
// On 32-bit Windows nothing in the library uses the x87 (SQH_NO_X87: SQLite's
// doubles are SSE2 doubles, its long double and 64-bit conversions integer
// code, the run time's math functions run under their own x87 guard), so the
// host's x87 control word and status are never read or changed, and the
// scope holds the MXCSR alone. Reading the MXCSR costs several ns, loading it
// about nothing: it is read once and loaded back on the way out, which also
// drops the exception flags SQLite raised. Elsewhere (x86-64) SQLite's long
// double is the x87's, and the scope also holds the x87 control word.
#pragma once

#include <cstdint>

namespace sqh::frame {

#if SQH_NO_X87

class fpu_scope {
 public:
  static constexpr std::uint32_t sqlite_mxcsr = 0x1F80;

  fpu_scope() {
    asm volatile("stmxcsr %0" : "=m"(host_mxcsr_) : : "memory");
    if ((host_mxcsr_ & ~mxcsr_flag_bits) != sqlite_mxcsr)
      asm volatile("ldmxcsr %0" : : "m"(sqlite_mxcsr) : "memory");
  }

  ~fpu_scope() { asm volatile("ldmxcsr %0" : : "m"(host_mxcsr_) : "memory"); }

  fpu_scope(const fpu_scope &) = delete;
  fpu_scope &operator=(const fpu_scope &) = delete;

 private:
  static constexpr std::uint32_t mxcsr_flag_bits = 0x003F;
  std::uint32_t host_mxcsr_;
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
    asm volatile("fnstcw %0" : "=m"(host_control_) : : "memory");
    // The infinity-control bit (12) and the reserved bits do nothing.
    x87_changed_ = (host_control_ & 0x0F3F) != (sqlite_control & 0x0F3F);
    if (x87_changed_) {
      if (host_unmasks_x87()) {
        std::uint16_t status;
        asm volatile("fnstsw %0" : "=m"(status) : : "memory");
        host_x87_flags_ = status & x87_flag_bits;
      }
      asm volatile("fldcw %0" : : "m"(sqlite_control) : "memory");
    }
    asm volatile("stmxcsr %0" : "=m"(host_mxcsr_) : : "memory");
    if ((host_mxcsr_ & ~mxcsr_flag_bits) != sqlite_mxcsr)
      asm volatile("ldmxcsr %0" : : "m"(sqlite_mxcsr) : "memory");
  }

  ~fpu_scope() {
    if (x87_changed_) {
      if (host_unmasks_x87() && new_flags_the_host_unmasks()) {
        // Under the host's control word such a flag would trap at the host's
        // next x87 instruction: the status flags go back to the host's own.
        // The rest of the environment (the register stack, which may hold a
        // float result) is kept as it is.
        x87_environment env;
        asm volatile("fnstenv %0" : "=m"(env) : : "memory");
        env.control = host_control_;
        env.status = static_cast<std::uint16_t>((env.status & ~x87_flag_bits) | host_x87_flags_);
        asm volatile("fldenv %0" : : "m"(env) : "memory");
      } else {
        asm volatile("fldcw %0" : : "m"(host_control_) : "memory");
      }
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

  bool host_unmasks_x87() const { return (host_control_ & 0x3F) != 0x3F; }

  bool new_flags_the_host_unmasks() const {
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=m"(status) : : "memory");
    return (status & 0x3F & ~host_control_ & ~host_x87_flags_) != 0;
  }

  std::uint16_t host_control_;
  std::uint16_t host_x87_flags_ = 0;
  bool x87_changed_;
  std::uint32_t host_mxcsr_;
};

#else

// Elsewhere SQLite's arithmetic does not depend on a mode of the thread.
class fpu_scope {};

#endif

}  // namespace sqh::frame
