// The calling thread's floating-point state, as a host sets and reads it:
// the x87 control word and the SSE MXCSR.
#pragma once

#include <cstdint>

namespace host {

struct FpuState {
  uint16_t x87_control;
  uint32_t mxcsr;
};

// Loads a state; pending x87 exception flags are cleared first, so that an
// unmasked one cannot trap at the load.
inline void load_fpu(const FpuState &s) {
  asm volatile("fnclex\n\tfldcw %0" : : "m"(s.x87_control) : "memory");
  asm volatile("ldmxcsr %0" : : "m"(s.mxcsr) : "memory");
}

struct FpuReading {
  uint16_t x87_control, x87_status;
  uint32_t mxcsr;
};

inline FpuReading read_fpu() {
  FpuReading r;
  asm volatile("fnstcw %0" : "=m"(r.x87_control) : : "memory");
  asm volatile("fnstsw %0" : "=m"(r.x87_status) : : "memory");
  asm volatile("stmxcsr %0" : "=m"(r.mxcsr) : : "memory");
  return r;
}

}  // namespace host
