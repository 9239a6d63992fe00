// Fills the 32-bit address space of this process through the C run-time heap
// that result cells come from, so that the next small allocation fails, and
// gives it all back. Only a 32-bit Windows process can be exhausted this way.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <cstddef>

namespace host {

class HeapExhaustion {
 public:
  HeapExhaustion() {
    HMODULE crt = LoadLibraryA("msvcrt.dll");
    malloc_ = reinterpret_cast<malloc_fn>(reinterpret_cast<void *>(GetProcAddress(crt, "malloc")));
    free_ = reinterpret_cast<free_fn>(reinterpret_cast<void *>(GetProcAddress(crt, "free")));
  }
  HeapExhaustion(const HeapExhaustion &) = delete;
  HeapExhaustion &operator=(const HeapExhaustion &) = delete;
  ~HeapExhaustion() { release(); }

  // Large blocks first, then smaller ones, down to a cell's 8 bytes.
  void exhaust() {
    for (size_t size = size_t{256} << 20; size >= 8; size /= 2) {
      while (count_ < capacity) {
        void *block = malloc_(size);
        if (block == nullptr) break;
        blocks_[count_++] = block;
      }
    }
  }
  bool exhausted() const { return malloc_(8) == nullptr; }
  void release() {
    while (count_ > 0) free_(blocks_[--count_]);
  }

 private:
  using malloc_fn = void *(__cdecl *)(size_t);
  using free_fn = void(__cdecl *)(void *);
  static constexpr size_t capacity = 1 << 20;
  malloc_fn malloc_;
  free_fn free_;
  void *blocks_[capacity];
  size_t count_ = 0;
};

// One per process: too large for the stack.
inline HeapExhaustion &heap_exhaustion() {
  static HeapExhaustion heap;
  return heap;
}

}  // namespace host
#endif
