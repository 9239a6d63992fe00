// Compile-time check that include/sqh.h declares every entry point of the
// export list with the listed number of parameters and kinds of result and
// parameters. Each host position must be exactly 32 bits on 32-bit Windows.
#include <cstddef>
#include <type_traits>

#include "frame.h"

namespace sqh::check {

enum class shape { none, integer, real, pointer };

template <class T>
constexpr shape shape_of() {
  if constexpr (std::is_void_v<T>) return shape::none;
  else if constexpr (std::is_same_v<T, float>) return shape::real;
  else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, unsigned>) return shape::integer;
  else if constexpr (std::is_pointer_v<T>) return shape::pointer;
  else return shape::none;
}

// What each kind of the export list must be in C.
constexpr shape kind_shape(const char *kind) {
  // A guarded kind ("db!", "value!5") has the shape of its kind.
  auto is = [kind](const char *name) {
    std::size_t i = 0;
    for (; kind[i] && kind[i] != '!' && name[i]; ++i)
      if (kind[i] != name[i]) return false;
    return (kind[i] == '\0' || kind[i] == '!') && name[i] == '\0';
  };
  if (is("void")) return shape::none;
  if (is("int") || is("enc") || is("count")) return shape::integer;
  if (is("float")) return shape::real;
  return shape::pointer;
}

template <class F>
struct signature;

// SQH_API is part of the function type, so the pattern names it too.
template <class R, class... A>
struct signature<R SQH_API(A...)> {
  static constexpr std::size_t arity = sizeof...(A);
  template <std::size_t N>
  static constexpr bool params_match(const char *const (&kinds)[N]) {
    if (N != arity + 1) return false;
    const shape shapes[] = {shape_of<A>()..., shape::none};
    for (std::size_t i = 0; i < arity; ++i)
      if (shapes[i] != kind_shape(kinds[i])) return false;
    return true;
  }
  static constexpr bool result_matches(const char *kind) {
    return shape_of<R>() == kind_shape(kind);
  }
};

}  // namespace sqh::check

#define SQH_EXPORT_ENTRY(name, bytes, result, ...)                                 \
  static_assert(sqh::check::signature<decltype(name)>::arity * 4 == (bytes),      \
                #name ": parameter count differs from the export list");          \
  static_assert(sqh::check::signature<decltype(name)>::result_matches(result),    \
                #name ": result kind differs from the export list");              \
  static_assert(sqh::check::signature<decltype(name)>::params_match(              \
                    {__VA_OPT__(__VA_ARGS__, ) ""}),                              \
                #name ": a parameter kind differs from the export list");

#include "export_list.inc"
