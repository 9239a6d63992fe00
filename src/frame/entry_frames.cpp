// The exported entry points. Each one holds SQLite's floating-point
// environment around the call of its forward (the function written in
// src/<subsystem>/ under the entry point's name) and returns its result.
// The frame knows each position only as 32 bits: an int, a float or an
// address; sqh.h gives the real types, and on 32-bit Windows the decorated
// names (NAME@bytes) tie both ends to the export list at link time.
#include "fpu_scope.h"

#if defined(_WIN32) && defined(__i386__)
#define SQH_FRAME_API __attribute__((stdcall))
#else
#define SQH_FRAME_API
#endif

#define SQH_FRAMED_ENTRY(result, name, params, args)   \
  extern "C" result SQH_FRAME_API name##_forward params; \
  extern "C" result SQH_FRAME_API name params {          \
    const sqh::frame::fpu_scope fpu;                     \
    return name##_forward args;                          \
  }

#include "entry_frames.inc"
