// The exported entry points (entry_frames.inc, generated from the export
// list). Each one holds SQLite's floating-point environment around its call
// and returns its result. Before the call, the frame answers by itself the
// arguments that SQLite would crash on or misread: a null handle or text that
// the export list marks with `!`, a null value cell, a negative count
// (refusals; see frame_refusal in scripts/entry_points.py). The call is
// SQLite's function with each kind's conversion, or, for an entry point the
// list marks hand-written, the forward written in src/<subsystem>/ under the
// entry point's name and compiled as NAME_forward.
//
// The library is one unity build with this file last, so each forward is
// inlined into its frame: the host's call costs one call, not two. The frame
// knows each position as its 32-bit word (an int, a float or an address)
// and hands it on as the parameter type that the callee declares.
#include <cstdint>
#include <type_traits>

#include "frame.h"
#include "fpu_scope.h"

namespace sqh::frame {

// A refused call still ends the data's life as SQLite would have: through
// its destructor, unless that is 0 (static) or -1 (transient).
inline void release(void *destructor, void *data) {
  const auto code = reinterpret_cast<std::intptr_t>(destructor);
  if (code == 0 || code == -1) return;
  reinterpret_cast<void(SQH_CALLBACK *)(void *)>(destructor)(data);
}

// The word as the type the other side declares: an address as any pointer
// (const, function), an int or float as itself.
template <class To, class Word>
inline To as(Word word) {
  return (To)word;
}

// SQLite's function called with the frame's words (or values read from them).
template <class R, class... P, class... Word>
inline R pass(R (*function)(P...), Word... words) {
  return function(as<P>(words)...);
}

template <class Out, class R, class... P, class... Word>
inline Out forward_as(R(SQH_API *forward)(P...), Word... words) {
  if constexpr (std::is_void_v<Out>) forward(as<P>(words)...);
  else return as<Out>(forward(as<P>(words)...));
}

}  // namespace sqh::frame

#define SQH_NO_REFUSAL
#define SQH_REFUSE_IF(condition, answer) \
  if (condition) return answer;
// The body, after the refusals, is the call's return statement.
#define SQH_FRAMED_ENTRY(result, name, params, refusal, ...) \
  extern "C" result SQH_API name params {                    \
    const sqh::frame::fpu_scope fpu;                         \
    refusal __VA_ARGS__                                      \
  }

#include "entry_frames.inc"
