#include "reading/report_cleaner.h"

#include "reading/placeholder.h"

namespace calreg {

namespace {

bool kept_byte(unsigned char b) {
  return (b >= 0x20 && b <= 0x7E) || (b >= 0x09 && b <= 0x0D);
}

// Whether the block needs no cleaning: every byte kept, and every LF after
// a CR (or the first byte of the file). Reports from the instrument are
// like that throughout, so they are copied as they are. Written without
// early exits, so that the compiler can check many bytes at a time.
bool is_clean_block(const unsigned char* in, std::size_t size, int previous) {
  if (size == 0) return true;
  if (in[0] == '\n' && previous >= 0 && previous != '\r') return false;
  unsigned flaws = 0;  // a dropped byte, or an LF without its CR
  for (std::size_t i = 1; i < size; ++i) {
    unsigned char b = in[i];
    flaws |= static_cast<unsigned>(!(static_cast<unsigned char>(b - 0x20) < 0x5F ||
                                     static_cast<unsigned char>(b - 0x09) < 5)) |
             (static_cast<unsigned>(b == '\n') & static_cast<unsigned>(in[i - 1] != '\r'));
  }
  unsigned char first = in[0];
  flaws |= static_cast<unsigned>(!(static_cast<unsigned char>(first - 0x20) < 0x5F ||
                                   static_cast<unsigned char>(first - 0x09) < 5));
  return flaws == 0;
}

void put_placeholders(unsigned char* out, std::size_t& n, int count) {
  for (int i = 0; i < count; ++i) out[n++] = static_cast<unsigned char>(kPlaceholder);
}

}  // namespace

bool ReportCleaner::take_if_clean(const unsigned char* in, std::size_t size) {
  if (needed_ > 0 || size == 0 || !is_clean_block(in, size, previous_)) return false;
  previous_ = in[size - 1];
  return true;
}

// A byte from 0x80 on: the lead of a well-formed UTF-8 sequence of 2 to 4
// bytes (RFC 3629) waits for the rest of it; any other is one character.
void ReportCleaner::start_sequence(unsigned char lead, unsigned char* out, std::size_t& n) {
  low_ = 0x80;
  high_ = 0xBF;
  at_start_ = previous_ < 0;
  mark_ = lead == 0xEF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed_ = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed_ = 2;
    if (lead == 0xE0) low_ = 0xA0;   // no overlong forms
    if (lead == 0xED) high_ = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed_ = 3;
    if (lead == 0xF0) low_ = 0x90;
    if (lead == 0xF4) high_ = 0x8F;  // nothing above U+10FFFF
  } else {
    out[n++] = static_cast<unsigned char>(kPlaceholder);
    placed_ = true;
    return;
  }
  held_ = 1;
}

std::size_t ReportCleaner::clean(const unsigned char* in, std::size_t size, unsigned char* out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < size; ++i) {
    unsigned char b = in[i];
    if (needed_ > 0) {
      if (b >= low_ && b <= high_) {
        mark_ = mark_ && b == (held_ == 1 ? 0xBB : 0xBF);
        ++held_;
        low_ = 0x80;
        high_ = 0xBF;
        if (--needed_ == 0) {
          // A byte-order mark that begins the file only tells the encoding:
          // the columns of the first line are counted without it.
          if (!(at_start_ && mark_)) {
            out[n++] = static_cast<unsigned char>(kPlaceholder);
            placed_ = true;
          }
          held_ = 0;
        }
        previous_ = b;
        continue;
      }
      // A sequence broken off: each of its bytes is a character of its own.
      put_placeholders(out, n, held_);
      placed_ = true;
      held_ = 0;
      needed_ = 0;
    }
    if (b == '\n' && previous_ >= 0 && previous_ != '\r') out[n++] = '\r';
    if (kept_byte(b))
      out[n++] = b;
    else if (b >= 0x80)
      start_sequence(b, out, n);
    previous_ = b;
  }
  return n;
}

std::size_t ReportCleaner::finish(unsigned char* out) {
  std::size_t n = 0;
  put_placeholders(out, n, held_);
  placed_ = placed_ || n > 0;
  held_ = 0;
  needed_ = 0;
  return n;
}

}  // namespace calreg
