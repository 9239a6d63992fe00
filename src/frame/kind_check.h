// Compile-time check that sqh.h declares an entry point as a list of kinds
// states it: SQH_CHECK_ENTRY(name, bytes, "result", "kind"...) fails unless
// the declaration has 4 bytes per parameter and the C type of each result
// and parameter is one that its kind admits; SQH_CHECK_CALLBACK does the same
// for a callback parameter and its callback type. Used on the export list (the
// library's build) and on sqh-api.json (its test). What each kind admits
// comes from the kind table (kinds.inc, generated); a kind not in it fails
// with a message that names it.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace sqh::check {

// Kinds compare up to the frame's guard mark: "db!" and "value!5" are the
// kinds db and value.
constexpr bool same(const char *a, const char *b) {
  auto end = [](char c) { return c == '\0' || c == '!'; };
  std::size_t i = 0;
  for (; !end(a[i]) && !end(b[i]); ++i)
    if (a[i] != b[i]) return false;
  return end(a[i]) && end(b[i]);
}

template <class T, class... U>
constexpr bool one_of = (std::is_same_v<T, U> || ...);

template <class T>
using pointee = std::remove_cv_t<std::remove_pointer_t<T>>;

// Data addresses: a pointer to bytes or to any object, never to a function.
template <class T>
constexpr bool data_pointer = std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>>;

// A handle: a pointer to the SQLite object of its kind.
template <class T, class Object>
constexpr bool handle_of = std::is_pointer_v<T> &&std::is_same_v<pointee<T>, Object>;

// The kinds and the C types each admits, from the kind table (kinds.inc).
#define SQH_PARAM_KIND(name, handle, admits) #name,
#define SQH_RESULT_KIND(name, admits)
constexpr const char *param_kinds[] = {
#include "kinds.inc"
};
#define SQH_RESULT_KIND(name, admits) #name,
constexpr const char *result_kinds[] = {
#include "kinds.inc"
};

template <std::size_t N>
constexpr bool listed(const char *kind, const char *const (&kinds)[N]) {
  for (const char *k : kinds)
    if (same(kind, k)) return true;
  return false;
}

template <class T>
constexpr bool param_admits(const char *kind) {
#define SQH_PARAM_KIND(name, handle, admits) \
  if (same(kind, #name)) return admits;
#include "kinds.inc"
  return false;
}

template <class T>
constexpr bool result_admits(const char *kind) {
#define SQH_RESULT_KIND(name, admits) \
  if (same(kind, #name)) return admits;
#include "kinds.inc"
  return false;
}

template <class F>
struct signature;

// SQH_API is part of the function type, so the pattern names it too.
template <class R, class... A>
struct signature<R SQH_API(A...)> {
  static constexpr std::size_t arity = sizeof...(A);
  // Kinds are "" past the last; the list has one more entry than parameters.
  template <std::size_t N>
  static constexpr bool kinds_known(const char *const (&kinds)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i)
      if (!listed(kinds[i], param_kinds)) return false;
    return true;
  }
  template <std::size_t N>
  static constexpr bool params_match(const char *const (&kinds)[N]) {
    if constexpr (N != arity + 1) return false;
    else return admitted(kinds, std::index_sequence_for<A...>{});
  }
  static constexpr bool result_matches(const char *kind) { return result_admits<R>(kind); }

 private:
  template <std::size_t N, std::size_t... I>
  static constexpr bool admitted(const char *const (&kinds)[N], std::index_sequence<I...>) {
    return (true && ... && param_admits<A>(kinds[I]));
  }
};

// A callback type's argument kinds (src/frame/sqh.callbacks) and the C types
// of the function pointer sqh.h declares for it. A pointer to a function
// declared without parameters, as SQLite declares the extension entry point,
// is a function's address of any type and fits every callback type.
template <class T>
constexpr bool callback_arg_admits(const char *kind) {
#define SQH_CALLBACK_ARG_KIND(name, admits) \
  if (same(kind, #name)) return admits;
#include "kinds.inc"
  return false;
}

template <class F>
struct callback_signature;

template <class R, class... B>
struct callback_signature<R (*)(B...)> {
  template <std::size_t N>
  static constexpr bool matches(const char *result, const char *const (&kinds)[N]) {
    if constexpr (sizeof...(B) == 0 && std::is_void_v<R>) return true;
    else if constexpr (N != sizeof...(B) + 1) return false;
    else {
      const bool result_fits = same(result, "void") ? std::is_void_v<R> : one_of<R, int, unsigned>;
      return result_fits && admitted(kinds, std::index_sequence_for<B...>{});
    }
  }

 private:
  template <std::size_t N, std::size_t... I>
  static constexpr bool admitted(const char *const (&kinds)[N], std::index_sequence<I...>) {
    return (true && ... && callback_arg_admits<B>(kinds[I]));
  }
};

// The type of parameter `index` of an entry point.
template <class F, std::size_t index>
struct parameter;

template <class R, class... A, std::size_t index>
struct parameter<R SQH_API(A...), index> {
  using type = std::tuple_element_t<index, std::tuple<A...>>;
};

}  // namespace sqh::check

#define SQH_CHECK_ENTRY(name, bytes, result, ...)                                               \
  static_assert(sqh::check::listed(result, sqh::check::result_kinds), #name                     \
                ": its result kind is not in the kind table of scripts/entry_points/kinds.py"); \
  static_assert(                                                                                \
      sqh::check::signature<decltype(name)>::kinds_known({__VA_OPT__(__VA_ARGS__, ) ""}),       \
      #name ": a parameter kind is not in the kind table of scripts/entry_points/kinds.py");    \
  static_assert(sqh::check::signature<decltype(name)>::arity * 4 == (bytes),                    \
                #name ": parameter count differs from the list of kinds");                      \
  static_assert(sqh::check::signature<decltype(name)>::result_matches(result),                  \
                #name ": the C type of the result does not fit its kind");                      \
  static_assert(                                                                                \
      sqh::check::signature<decltype(name)>::params_match({__VA_OPT__(__VA_ARGS__, ) ""}),      \
      #name ": the C type of a parameter does not fit its kind");

// SQH_CHECK_CALLBACK(name, index, "result", "kind"...): parameter `index` of
// entry point `name` is a function pointer that fits the callback type whose
// result and argument kinds follow.
#define SQH_CHECK_CALLBACK(name, index, result, ...)                                      \
  static_assert(                                                                          \
      sqh::check::callback_signature<typename sqh::check::parameter<                      \
          decltype(name), index>::type>::matches(result, {__VA_OPT__(__VA_ARGS__, ) ""}), \
      #name ": callback parameter " #index " does not fit its callback type");
