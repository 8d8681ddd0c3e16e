// The SHA-256 of a stream of bytes, block after block as they pass: the
// bytes of a report as its copy is made, or a file as it is read back.
// OpenSSL's libcrypto does the hashing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace calreg {

class ByteDigest {
 public:
  ByteDigest();
  ~ByteDigest();
  ByteDigest(ByteDigest&&) noexcept;
  ByteDigest& operator=(ByteDigest&&) noexcept;

  // Starts over, for the next stream.
  void reset();
  void add(const void* bytes, std::size_t size);
  // The digest of the bytes added since the last reset, in lower-case
  // hex; empty when the library failed. The stream then starts over.
  std::string finish();
  std::uint64_t size() const { return size_; }

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  std::uint64_t size_ = 0;
  bool failed_ = false;
};

}  // namespace calreg
