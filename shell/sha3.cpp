/*
 * Computes a SHA-3 digest by absorbing bytes into a 1600-bit state. add XORs input into the first
 * rate_ bytes and calls permute when that block is full; finish pads the last block, permutes once
 * more and reads the digest from the start of the state. One object serves one message.
 */
#include "sha3.h"

namespace shell {

namespace {

constexpr uint64_t round_constants[24] = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808A, 0x8000000080008000,
    0x000000000000808B, 0x0000000080000001, 0x8000000080008081, 0x8000000000008009,
    0x000000000000008A, 0x0000000000000088, 0x0000000080008009, 0x000000008000000A,
    0x000000008000808B, 0x800000000000008B, 0x8000000000008089, 0x8000000000008003,
    0x8000000000008002, 0x8000000000000080, 0x000000000000800A, 0x800000008000000A,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008};
constexpr int rotations[25] = {0,  1,  62, 28, 27, 36, 44, 6,  55, 20, 3,  10, 43,
                               25, 39, 41, 45, 15, 21, 8,  18, 2,  61, 56, 14};

// Zero is split off because shifting a 64-bit value by 64 is undefined.
uint64_t rotate(uint64_t x, int n) { return n == 0 ? x : (x << n) | (x >> (64 - n)); }

}  // namespace

// Twice the digest size is kept free of input: 256 bits leave 200 - 64 = 136 bytes a block.
Sha3::Sha3(int bits) : rate_(200 - 2 * (bits / 8)), digest_size_(bits / 8) {}

// Keccak-f[1600]; lane (x, y) is state_[x + 5 * y].
void Sha3::permute() {
  uint64_t *a = state_;
  for (uint64_t constant : round_constants) {
    uint64_t c[5], b[25];
    for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
    for (int x = 0; x < 5; ++x) {
      const uint64_t d = c[(x + 4) % 5] ^ rotate(c[(x + 1) % 5], 1);
      for (int y = 0; y < 25; y += 5) a[x + y] ^= d;
    }
    for (int x = 0; x < 5; ++x)
      for (int y = 0; y < 5; ++y)
        b[y + 5 * ((2 * x + 3 * y) % 5)] = rotate(a[x + 5 * y], rotations[x + 5 * y]);
    for (int x = 0; x < 5; ++x)
      for (int y = 0; y < 25; y += 5)
        a[x + y] = b[x + y] ^ (~b[(x + 1) % 5 + y] & b[(x + 2) % 5 + y]);
    a[0] ^= constant;
  }
}

void Sha3::add(std::string_view bytes) {
  for (unsigned char c : bytes) {
    state_[at_ / 8] ^= uint64_t{c} << (8 * (at_ % 8));
    if (++at_ == rate_) {
      permute();
      at_ = 0;
    }
  }
}

std::string Sha3::finish() {
  // at_ is below rate_ here, as add resets it on a full block. If only the last byte is free, both
  // marks share it as 0x86.
  state_[at_ / 8] ^= uint64_t{0x06} << (8 * (at_ % 8));
  state_[(rate_ - 1) / 8] ^= uint64_t{0x80} << (8 * ((rate_ - 1) % 8));
  permute();
  std::string digest;
  for (size_t i = 0; i < digest_size_; ++i)
    digest += static_cast<char>(state_[i / 8] >> (8 * (i % 8)));
  return digest;
}

}  // namespace shell
