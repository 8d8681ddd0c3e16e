/*
 * Hashes bytes with OpenSSL and gives the digest as hex text. reset() begins a stream, add()
 * extends it, and finish() ends it and begins the next. A failed library call marks the whole
 * stream failed, and finish() then returns an empty text.
 */
#include "reading/byte_digest.h"

#include <openssl/evp.h>

#include <cstdint>
#include <new>

namespace calreg {

struct ByteDigest::Context {
  EVP_MD_CTX* context = nullptr;
  ~Context() { EVP_MD_CTX_free(context); }
};

ByteDigest::ByteDigest() : context_(std::make_unique<Context>()) {
  context_->context = EVP_MD_CTX_new();
  if (!context_->context) throw std::bad_alloc();
  reset();
}

ByteDigest::~ByteDigest() = default;
// A moved-from digest has no context left: it may only be destroyed or assigned to.
ByteDigest::ByteDigest(ByteDigest&&) noexcept = default;
ByteDigest& ByteDigest::operator=(ByteDigest&&) noexcept = default;

void ByteDigest::reset() {
  size_ = 0;
  failed_ = EVP_DigestInit_ex(context_->context, EVP_sha256(), nullptr) != 1;
}

void ByteDigest::add(const void* bytes, std::size_t size) {
  size_ += size;
  if (!failed_ && size > 0) failed_ = EVP_DigestUpdate(context_->context, bytes, size) != 1;
}

std::string ByteDigest::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  bool ok = !failed_ && EVP_DigestFinal_ex(context_->context, digest, &length) == 1;
  // This also zeroes size_, so a caller that wants the byte count reads size() before finish().
  reset();
  if (!ok) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace calreg
