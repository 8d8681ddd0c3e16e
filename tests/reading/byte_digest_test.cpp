// The SHA-256 of a stream of bytes added block by block: the digests of
// FIPS 180-2's examples, whatever the blocks.
#include "reading/byte_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace calreg {
namespace {

TEST(ByteDigestTest, KnownDigests) {
  struct Case {
    std::string bytes;
    const char* sha256;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  ByteDigest digest;
  for (const Case& c : cases) {
    // In pieces, as blocks pass.
    for (std::size_t at = 0; at < c.bytes.size(); at += 4093)
      digest.add(c.bytes.data() + at, std::min<std::size_t>(4093, c.bytes.size() - at));
    EXPECT_EQ(digest.size(), c.bytes.size());
    EXPECT_EQ(digest.finish(), c.sha256);
    EXPECT_EQ(digest.size(), 0u);  // started over
  }
}

}  // namespace
}  // namespace calreg
