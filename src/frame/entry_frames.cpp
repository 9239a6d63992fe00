// The exported entry points. Each one holds SQLite's floating-point
// environment around its forward (the function written in src/<subsystem>/
// under the entry point's name, compiled as NAME_forward) and returns its
// result. Before the forward runs, the frame answers by itself the arguments
// that SQLite would crash on or misread: a null handle or text that the
// export list marks with `!`, a null value cell, a negative count
// (refusals; see sqh_frame_refusal in cmake/ExportList.cmake).
//
// The library is one unity build with this file last, so each forward is
// inlined into its frame: the host's call costs one call, not two. The frame
// knows each position as its 32-bit word (an int, a float or an address)
// and hands it to the forward as the forward's own parameter type.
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

template <class Out, class R, class... P, class... Word>
inline Out forward_as(R(SQH_API *forward)(P...), Word... words) {
  if constexpr (std::is_void_v<Out>) forward(as<P>(words)...);
  else return as<Out>(forward(as<P>(words)...));
}

}  // namespace sqh::frame

#define SQH_NO_REFUSAL
#define SQH_REFUSE_IF(condition, answer) \
  if (condition) return answer;
// The forward's arguments after its address: none, or a comma and the words.
#define SQH_WORDS(...) __VA_OPT__(, ) __VA_ARGS__

#define SQH_FRAMED_ENTRY(result, name, params, args, refusal)                      \
  extern "C" result SQH_API name params {                                          \
    const sqh::frame::fpu_scope fpu;                                               \
    refusal return sqh::frame::forward_as<result>(&name##_forward SQH_WORDS args); \
  }

#include "entry_frames.inc"
