// The cleaning rules of a report's working copy, byte by byte: control
// characters dropped, each character outside ASCII one placeholder byte,
// a CR put before every LF that lacks one.
#pragma once

#include <cstddef>

namespace calreg {

// The cleaning rules over a report's bytes, block after block as they are
// read: what one block's bytes become may depend on the blocks before it.
class ReportCleaner {
 public:
  // The most bytes clean() makes of `size` bytes.
  static constexpr std::size_t room_for(std::size_t size) { return 2 * size + 3; }

  // Whether the next `size` bytes need no cleaning at all: then they are
  // taken as they are, and the copy gets them unchanged.
  bool take_if_clean(const unsigned char* in, std::size_t size);

  // Cleans the next `size` bytes of the report into `out`, which has
  // room_for(size) bytes; returns how many it holds.
  std::size_t clean(const unsigned char* in, std::size_t size, unsigned char* out);

  // Whether a placeholder has been put out so far.
  bool placed() const { return placed_; }

  // At the end of the report: the placeholders of a sequence that the end
  // cut short (at most 3 bytes) into `out`; returns how many.
  std::size_t finish(unsigned char* out);

 private:
  void start_sequence(unsigned char lead, unsigned char* out, std::size_t& n);

  int previous_ = -1;  // the report's byte before this block; -1 at its start
  bool placed_ = false;
  // A UTF-8 sequence begun but not yet complete: its bytes so far, how many
  // more it needs, and the range the next one must lie in.
  int held_ = 0;
  int needed_ = 0;
  bool at_start_ = false;  // it began the file: a byte-order mark there is no character
  bool mark_ = false;      // its bytes so far are those of the byte-order mark
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
};

}  // namespace calreg
