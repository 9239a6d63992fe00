// SHA-3 (FIPS 202), for .sha3sum.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

class Sha3 {
 public:
  explicit Sha3(int bits);  // 224, 256, 384 or 512
  void add(std::string_view bytes);
  // The digest, bits / 8 bytes; the hash takes no more input after it.
  std::string finish();

 private:
  void permute();

  uint64_t state_[25] = {};
  size_t rate_;         // bytes absorbed per permutation
  size_t at_ = 0;       // bytes of the current block absorbed so far
  size_t digest_size_;  // bytes
};

}  // namespace shell
