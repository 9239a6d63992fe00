// Compile-time check that sqh.h declares an entry point as a list of kinds
// states it: SQH_CHECK_ENTRY(name, bytes, "result", "kind"...) fails unless
// the declaration has 4 bytes per parameter and the C type of each result
// and parameter is one that its kind admits; SQH_CHECK_CALLBACK does the same
// for a callback parameter and its callback type. Used on the export list (the
// library's build) and on sqh-api.json (its test); a kind not described here
// fails with a message that names it.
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

// The kinds of the export list (cmake/ExportList.cmake) that this file knows.
constexpr const char *param_kinds[] = {
    "int",   "float", "enc",   "count",  "text",   "text16",   "data", "buf",      "cell", "ucell",
    "dcell", "lcell", "slot",  "slot64", "struct", "callback", "ptr",  "dtor",     "dest", "db",
    "stmt",  "ctx",   "value", "blob",   "backup", "mutex",    "vfs",  "snapshot", "str"};
constexpr const char *result_kinds[] = {"void",  "int",    "float", "text",  "text16",   "newtext",
                                        "data",  "ptr",    "cell",  "ucell", "dcell",    "into",
                                        "uinto", "dinto",  "db",    "stmt",  "ctx",      "value",
                                        "blob",  "backup", "mutex", "vfs",   "snapshot", "str"};

template <std::size_t N>
constexpr bool listed(const char *kind, const char *const (&kinds)[N]) {
  for (const char *k : kinds)
    if (same(kind, k)) return true;
  return false;
}

template <class T, class... U>
constexpr bool one_of = (std::is_same_v<T, U> || ...);

template <class T>
using pointee = std::remove_cv_t<std::remove_pointer_t<T>>;

// Data addresses: a pointer to bytes or to any object, never to a function.
template <class T>
constexpr bool data_pointer = std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>>;

// The handle kinds and the SQLite object each points to.
template <class T>
constexpr bool handle_admits(const char *kind) {
  if (!std::is_pointer_v<T>) return false;
  using P = pointee<T>;
  if (same(kind, "db")) return std::is_same_v<P, sqlite3>;
  if (same(kind, "stmt")) return std::is_same_v<P, sqlite3_stmt>;
  if (same(kind, "ctx")) return std::is_same_v<P, sqlite3_context>;
  if (same(kind, "value")) return std::is_same_v<P, sqlite3_value>;
  if (same(kind, "blob")) return std::is_same_v<P, sqlite3_blob>;
  if (same(kind, "backup")) return std::is_same_v<P, sqlite3_backup>;
  if (same(kind, "mutex")) return std::is_same_v<P, sqlite3_mutex>;
  if (same(kind, "vfs")) return std::is_same_v<P, sqlite3_vfs>;
  if (same(kind, "snapshot")) return std::is_same_v<P, sqlite3_snapshot>;
  if (same(kind, "str")) return std::is_same_v<P, sqlite3_str>;
  return false;
}

template <class T>
constexpr bool param_admits(const char *kind) {
  if (same(kind, "int")) return one_of<T, int, unsigned>;
  if (same(kind, "enc") || same(kind, "count")) return std::is_same_v<T, int>;
  if (same(kind, "text16")) return std::is_same_v<T, const void *>;
  if (same(kind, "dest")) return std::is_same_v<T, void *>;
  if (same(kind, "float")) return std::is_same_v<T, float>;
  if (same(kind, "text")) return std::is_same_v<T, const char *>;
  if (same(kind, "data")) return data_pointer<T>;
  if (same(kind, "buf")) return data_pointer<T> && !std::is_const_v<std::remove_pointer_t<T>>;
  if (same(kind, "cell") || same(kind, "ucell") || same(kind, "dcell") || same(kind, "lcell"))
    return std::is_same_v<T, const void *>;
  if (same(kind, "slot"))
    return std::is_pointer_v<T> && !std::is_const_v<std::remove_pointer_t<T>> &&
           (std::is_pointer_v<pointee<T>> || one_of<pointee<T>, int, unsigned>);
  // An 8-byte slot that holds what its op asks for (the scan status) is void *.
  if (same(kind, "slot64")) return one_of<T, sqh_int64 *, sqh_uint64 *, void *>;
  if (same(kind, "struct")) return std::is_pointer_v<T> && std::is_class_v<pointee<T>>;
  if (same(kind, "callback"))
    return std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>;
  if (same(kind, "dtor")) return std::is_same_v<T, sqh_destructor>;
  if (same(kind, "ptr")) return one_of<T, void *, const void *>;
  return handle_admits<T>(kind);
}

template <class T>
constexpr bool result_admits(const char *kind) {
  if (same(kind, "void")) return std::is_void_v<T>;
  if (same(kind, "int")) return one_of<T, int, unsigned>;
  if (same(kind, "float")) return std::is_same_v<T, float>;
  if (same(kind, "text")) return one_of<T, const char *, const unsigned char *, char *>;
  if (same(kind, "text16")) return std::is_same_v<T, const void *>;
  if (same(kind, "newtext")) return std::is_same_v<T, char *>;
  if (same(kind, "into") || same(kind, "uinto") || same(kind, "dinto"))
    return std::is_same_v<T, void *>;
  if (same(kind, "data") || same(kind, "ptr")) return data_pointer<T>;
  if (same(kind, "cell")) return std::is_same_v<T, sqh_int64 *>;
  if (same(kind, "ucell")) return std::is_same_v<T, sqh_uint64 *>;
  if (same(kind, "dcell")) return std::is_same_v<T, double *>;
  return handle_admits<T>(kind);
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
  if (same(kind, "int")) return one_of<T, int, unsigned>;
  if (same(kind, "int64") || same(kind, "uint64")) return one_of<T, sqh_int64, sqh_uint64>;
  return std::is_pointer_v<T>;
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

#define SQH_CHECK_ENTRY(name, bytes, result, ...)                                          \
  static_assert(sqh::check::listed(result, sqh::check::result_kinds),                      \
                #name ": its result kind is not described in src/frame/kind_check.h");     \
  static_assert(                                                                           \
      sqh::check::signature<decltype(name)>::kinds_known({__VA_OPT__(__VA_ARGS__, ) ""}),  \
      #name ": a parameter kind is not described in src/frame/kind_check.h");              \
  static_assert(sqh::check::signature<decltype(name)>::arity * 4 == (bytes),               \
                #name ": parameter count differs from the list of kinds");                 \
  static_assert(sqh::check::signature<decltype(name)>::result_matches(result),             \
                #name ": the C type of the result does not fit its kind");                 \
  static_assert(                                                                           \
      sqh::check::signature<decltype(name)>::params_match({__VA_OPT__(__VA_ARGS__, ) ""}), \
      #name ": the C type of a parameter does not fit its kind");

// SQH_CHECK_CALLBACK(name, index, "result", "kind"...): parameter `index` of
// entry point `name` is a function pointer that fits the callback type whose
// result and argument kinds follow.
#define SQH_CHECK_CALLBACK(name, index, result, ...)                                      \
  static_assert(                                                                          \
      sqh::check::callback_signature<typename sqh::check::parameter<                      \
          decltype(name), index>::type>::matches(result, {__VA_OPT__(__VA_ARGS__, ) ""}), \
      #name ": callback parameter " #index " does not fit its callback type");
