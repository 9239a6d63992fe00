// The exported entry points (entry_frames.inc, generated from the export
// list). Each one holds SQLite's floating-point environment around its call
// and returns its result. Before the call, the frame answers by itself the
// arguments that SQLite would crash on or misread: a null handle or text that
// the export list marks with `!`, a null value cell, a negative count
// (refusals; see frame_refusal in scripts/entry_points/c_sources.py). The call is
// SQLite's function with each kind's conversion, or, for an entry point the
// list marks hand-written, the forward written in src/<subsystem>/ under the
// entry point's name and compiled as NAME_forward.
//
// The library is one unity build with this file last, so each forward is
// inlined into its frame: the host's call costs one call, not two. The frame
// knows each position as its 32-bit word (an int, a float or an address)
// and hands it on as the parameter type that the callee declares.
#include <cstdint>
#include <cstring>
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

// A float result leaves in ST(0), as stdcall returns it. Where the library
// keeps off the x87 (SQH_NO_X87) the compiler returns floats in EAX, so the
// value is loaded into ST(0) here, from its exact 80-bit image: loading an
// 80-bit value raises no exception flag, where loading a subnormal or
// signalling-NaN float would set one in the host's x87 status.
#if SQH_NO_X87
struct x87_image {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
};

inline x87_image image_of(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const std::uint16_t sign = static_cast<std::uint16_t>(bits >> 31 << 15);
  const std::uint32_t biased = bits >> 23 & 0xFF, fraction = bits & 0x7FFFFF;
  if (biased == 0xFF)
    return {std::uint64_t{1} << 63 | std::uint64_t{fraction} << 40,
            static_cast<std::uint16_t>(sign | 0x7FFF)};
  if (biased == 0) {
    if (fraction == 0) return {0, sign};
    const int top = 31 - __builtin_clz(fraction);  // value = fraction * 2^-149
    return {std::uint64_t{fraction} << (63 - top),
            static_cast<std::uint16_t>(sign | (top - 149 + 16383))};
  }
  return {std::uint64_t{1} << 63 | std::uint64_t{fraction} << 40,
          static_cast<std::uint16_t>(sign | (biased - 127 + 16383))};
}
#endif

template <class Result, class Body>
inline Result host_result(Body body) {
  if constexpr (std::is_void_v<Result>) {
    body();
  } else {
    const Result result = body();
#if SQH_NO_X87
    if constexpr (std::is_same_v<Result, float>) {
      const x87_image image = image_of(result);
      asm volatile("fldt %0" : : "m"(image) : "memory");
    }
#endif
    return result;
  }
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
#if !SQH_CHECKED
// The body, after the refusals, is the call's return statement. The checked
// build's checks and effects are left out.
#define SQH_FRAMED_ENTRY(result, name, params, refusal, checks, effects, ...) \
  extern "C" result SQH_API name params {                                     \
    return sqh::frame::host_result<result>([&]() -> result {                  \
      const sqh::frame::fpu_scope fpu;                                        \
      refusal __VA_ARGS__                                                     \
    });                                                                       \
  }
#else
// The checked build: after the refusals, each handle is checked against the
// registry (and a callback that receives handles is wrapped), then the call
// is made and what it created or ended is recorded.
#include "checked.h"
#include "checked_callbacks.inc"
#define SQH_FRAMED_ENTRY(result, name, params, refusal, checks, effects, ...) \
  extern "C" result SQH_API name params {                                     \
    return sqh::frame::host_result<result>([&]() -> result {                  \
      const sqh::frame::fpu_scope fpu;                                        \
      [[maybe_unused]] static constexpr char entry_name[] = #name;            \
      [[maybe_unused]] bool in_callback = false;                              \
      refusal checks return sqh::checked::after<result>(                      \
          in_callback, [&]() -> result { __VA_ARGS__ },                       \
          [&]([[maybe_unused]] auto... result_pack) { effects });             \
    });                                                                       \
  }
#define SQH_NO_CHECKS
#define SQH_NO_EFFECTS
#define SQH_CHECK(k, param, word, answer)                                                 \
  if (!sqh::checked::admits(entry_name, param, sqh::checked::kind::k, word, in_callback)) \
    return answer;
#define SQH_CHECK_END(k, param, word, answer) \
  if (!sqh::checked::may_end(entry_name, param, sqh::checked::kind::k, word)) return answer;
#define SQH_WRAP(type, word)                                                                    \
  word = sqh::checked::wrapped(reinterpret_cast<void *>(&sqh::checked::trampoline::type), word, \
                               sqh::frame::callback_words::type);
#define SQH_SLOT_BEFORE(word) void *const before_##word = sqh::checked::slot_word(word);
#define SQH_RESULT (result_pack, ...)
#define SQH_CREATED(k, handle, parent) sqh::checked::created(sqh::checked::kind::k, handle, parent);
#define SQH_ADOPTED(k, handle, parent) sqh::checked::adopted(sqh::checked::kind::k, handle);
// What SQLite stored in an out slot: a word that changed, or any word after
// SQLITE_OK.
#define SQH_STORED(word)                                                                      \
  (sqh::checked::slot_word(word) != before_##word || sqh::checked::succeeded(result_pack...)) \
      ? sqh::checked::slot_word(word)                                                         \
      : nullptr
#define SQH_CREATED_IN_SLOT(k, word, parent) \
  sqh::checked::created(sqh::checked::kind::k, SQH_STORED(word), parent);
#define SQH_ADOPTED_IN_SLOT(k, word, parent) \
  sqh::checked::adopted(sqh::checked::kind::k, SQH_STORED(word));
#define SQH_ENDED(k, word, condition, how) \
  if (condition) sqh::checked::ended(sqh::checked::kind::k, word, how);
#define SQH_TIED(k, word, connection, condition) \
  if (condition) sqh::checked::tied(sqh::checked::kind::k, word, connection);
#endif

#include "entry_frames.inc"
