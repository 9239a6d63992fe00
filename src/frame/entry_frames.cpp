// The exported entry points. Each one holds SQLite's floating-point
// environment around the call of its forward (the function written in
// src/<subsystem>/ under the entry point's name) and returns its result.
// Before the forward runs, the frame answers by itself the arguments that
// SQLite would crash on or misread: a null handle or text that the export
// list marks with `!`, a null value cell, a negative count (refusals; see
// sqh_frame_refusal in cmake/ExportList.cmake).
//
// The frame knows each position only as 32 bits: an int, a float or an
// address; sqh.h gives the real types, and on 32-bit Windows the decorated
// names (NAME@bytes) tie both ends to the export list at link time.
#include <cstdint>

#include "cells.h"
#include "fpu_scope.h"

#if defined(_WIN32) && defined(__i386__)
#define SQH_FRAME_API __attribute__((stdcall))
#define SQH_FRAME_CALLBACK __attribute__((cdecl))
#else
#define SQH_FRAME_API
#define SQH_FRAME_CALLBACK
#endif

namespace sqh::frame {

// A refused call still ends the data's life as SQLite would have: through
// its destructor, unless that is 0 (static) or -1 (transient).
inline void release(void *destructor, void *data) {
  const auto code = reinterpret_cast<std::intptr_t>(destructor);
  if (code == 0 || code == -1) return;
  reinterpret_cast<void(SQH_FRAME_CALLBACK *)(void *)>(destructor)(data);
}

}  // namespace sqh::frame

#define SQH_NO_REFUSAL
#define SQH_REFUSE_IF(condition, answer) \
  if (condition) return answer;

#define SQH_FRAMED_ENTRY(result, name, params, args, refusal) \
  extern "C" result SQH_FRAME_API name##_forward params;      \
  extern "C" result SQH_FRAME_API name params {               \
    const sqh::frame::fpu_scope fpu;                          \
    refusal return name##_forward args;                       \
  }

#include "entry_frames.inc"
