// The calling thread's floating-point state, as a host sets and reads it:
// the x87 control word and status, and the SSE MXCSR; host threads that run
// in such a state, and calls that must leave it as they found it.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <thread>
#endif

namespace host {

struct FpuState {
  uint16_t x87_control;
  uint32_t mxcsr;
};

// SQLite's own state, and that of a MinGW program's main thread.
constexpr FpuState default_fpu{0x037F, 0x1F80};

// x87 control: bits 0-5 mask exceptions, 8-9 precision (0 = 24, 2 = 53,
// 3 = 64 bits), 10-11 rounding. MXCSR: bits 0-5 flags, 6 denormals-are-zero,
// 7-12 mask, 13-14 rounding, 15 flush-to-zero.
struct HostState {
  const char *name;
  FpuState fpu;
};

// A test's name for a host state: its name with every other character than
// a letter or digit as '_' (the parameter of a gtest TestParamInfo).
template <class Info>
std::string host_state_test_name(const Info &info) {
  std::string name;
  for (const char *c = info.param.name; *c; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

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

#ifdef _WIN32
inline DWORD WINAPI run_host_work(LPVOID work) {
  (*static_cast<const std::function<void()> *>(work))();
  return 0;
}
#endif

// Runs `work` on a new thread, as a host's own thread would (on Windows a
// CreateThread thread, which starts at 53-bit x87 precision).
inline void on_new_thread(const std::function<void()> &work) {
#ifdef _WIN32
  HANDLE thread = CreateThread(nullptr, 0, run_host_work,
                               const_cast<std::function<void()> *>(&work), 0, nullptr);
  if (thread == nullptr) return work();
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#else
  std::thread(work).join();
#endif
}

// Calls into the library under a host state and records each way a call
// left that state other than it found it: the x87 control word, the x87
// exception flags and stack top, the MXCSR (control bits and flags). The
// calls pass only integers and addresses, so the host does no arithmetic of
// its own while its state is loaded.
class StateKeepingCaller {
 public:
  explicit StateKeepingCaller(const FpuState &state) : state_(state) {}

  template <class Call>
  auto operator()(Call call) {
    load_fpu(state_);
    const FpuReading before = read_fpu();
    auto result = call();
    const FpuReading after = read_fpu();
    load_fpu(default_fpu);
    check(before, after);
    return result;
  }

  std::vector<std::string> problems;

 private:
  static constexpr uint16_t flags_and_top = 0x38FF;

  void check(const FpuReading &before, const FpuReading &after) {
    if (problems.size() > 20) return;
    if (after.x87_control != before.x87_control)
      problems.push_back("x87 control word changed to " + hex(after.x87_control));
    if ((after.x87_status & flags_and_top) != (before.x87_status & flags_and_top))
      problems.push_back("x87 status changed from " + hex(before.x87_status) + " to " +
                         hex(after.x87_status));
    if (after.mxcsr != before.mxcsr)
      problems.push_back("MXCSR changed from " + hex(before.mxcsr) + " to " + hex(after.mxcsr));
  }

  static std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(v));
    return text;
  }

  FpuState state_;
};

}  // namespace host
