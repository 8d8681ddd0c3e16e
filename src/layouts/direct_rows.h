// The fast path of a sample row: for a name that is plain text, the row
// is built straight in the results file's buffer, the texts of its
// numbers and result columns kept by value (an instrument prints
// absorbances with three decimals, so even a sample table of millions of
// rows holds a few thousand distinct ones, and within a report the same
// absorbance gives the same concentration, interval and flag). Inline, so
// that each layout's row, its format a constant, is straight-line code in
// the layout's own file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "layouts/fixed_text.h"
#include "layouts/results_rows.h"
#include "platform/text_streams.h"
#include "reading/run_settings.h"

namespace calreg {

namespace results_rows {

namespace direct {

// A text kept by two keys, in a set of two ways (the newest first): a
// table of 2,000 distinct absorbances missed in a third of its rows when
// every set held one text.
template <std::size_t Size>
struct KeptText {
  std::uint64_t first = 0;
  std::uint64_t second = 0;  // 0: empty
  std::uint8_t length = 0;
  char text[Size];
};

template <std::size_t Size>
struct KeptSet {
  KeptText<Size> ways[2];
};

// The kept text at `out`, and its end; null when none is kept.
template <std::size_t Size>
inline char* take_kept(const KeptSet<Size>& set, std::uint64_t first, std::uint64_t second,
                       char* out) {
  for (const KeptText<Size>& kept : set.ways) {
    if (kept.first == first && kept.second == second) {
      std::memcpy(out, kept.text, Size);
      return out + kept.length;
    }
  }
  return nullptr;
}

template <std::size_t Size>
inline void keep(KeptSet<Size>& set, std::uint64_t first, std::uint64_t second,
                 const char* text, std::size_t length) {
  if (length > Size || second == 0) return;
  set.ways[1] = set.ways[0];
  KeptText<Size>& kept = set.ways[0];
  kept.first = first;
  kept.second = second;
  kept.length = static_cast<std::uint8_t>(length);
  std::memcpy(kept.text, text, length);
}

inline std::size_t set_of(std::uint64_t key, std::size_t sets) {
  return (key * 0x9E3779B97F4A7C15u) >> 40 & (sets - 1);
}

// The text of a row's numbers (fields, separator and line end) is kept by
// the two values and the format.
constexpr std::size_t kKeptRowSets = 4096;  // a power of two: 512 KiB
using KeptRowSet = KeptSet<46>;

// The result columns of a reading with a number follow from its
// absorbance alone within one report, so their text is kept by the
// absorbance's bits, as the row numbers are: a long table formats each
// distinct reading's interval once. The serial changes with each report's
// statistics.
constexpr std::size_t kKeptColumnSets = 2048;  // a power of two: 192 KiB
using KeptColumnSet = KeptSet<30>;

// Changed by forget_kept_columns (0: nothing is kept).
inline std::uint32_t statistics_serial = 0;

// The hot path of every row, for a name that is plain text (no line end,
// NUL or quote in it, which a layout's general path spells out).
constexpr std::size_t kPlainNameLimit = 64;

// Every row's name goes through this test, so it looks at eight bytes at
// a time: a word holds a byte equal to `c` when the word XOR c's
// repetition has a zero byte.
inline bool word_holds(std::uint64_t word, unsigned char c) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const std::uint64_t x = word ^ (kOnes * c);
  return ((x - kOnes) & ~x & kHighs) != 0;
}

inline bool word_is_plain(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return !word_holds(word, '\n') && !word_holds(word, '\0') && !word_holds(word, '"');
}

inline bool is_plain_name(std::string_view name) {
  const std::size_t size = name.size();
  if (size > kPlainNameLimit) return false;
  if (size < 8) {
    for (char c : name) {
      if (c == '\n' || c == '\0' || c == '"') return false;
    }
    return true;
  }
  // Whole words, and the last eight bytes, which may overlap the word before.
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    if (!word_is_plain(name.data() + at)) return false;
  }
  return word_is_plain(name.data() + size - 8);
}

// Room the result columns may take beyond the row's own.
constexpr std::size_t kResultColumns = 2 + kMaxFixedText + 11 + 10;
// Room a row of a plain name takes in the results file's buffer.
constexpr std::size_t kPlainRowRoom =
    kPlainNameLimit + 2 + 2 * (kMaxFixedText + 1) + 2 + kResultColumns;

// The two numbers, the separator between them and CR LF.
inline char* write_row_numbers(char* out, const RunSettings& settings, float absorbance,
                        float concentration, const RowFormat& row_format) {
  static KeptRowSet table[kKeptRowSets];
  std::uint64_t values = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(absorbance))
                             << 32 |
                         std::bit_cast<std::uint32_t>(concentration);
  std::uint64_t format = static_cast<std::uint64_t>(static_cast<std::uint16_t>(settings.abs_precision)) |
                         static_cast<std::uint64_t>(static_cast<std::uint16_t>(settings.conc_precision)) << 16 |
                         static_cast<std::uint64_t>(row_format.key) << 32;
  KeptRowSet& set = table[set_of(values, kKeptRowSets)];
  if (char* end = take_kept(set, values, format, out)) return end;
  char* start = out;
  out = write_value_field(out, absorbance, row_format.absorbance_width, settings.abs_precision);
  *out++ = row_format.separator;
  out = write_value_field(out, concentration, row_format.concentration_width,
                          settings.conc_precision);
  *out++ = '\r';
  *out++ = '\n';
  keep(set, values, format, start, static_cast<std::size_t>(out - start));
  return out;
}

inline char* write_kept_columns(char* out, const SampleRow& row, int precision,
                                std::uint8_t layout_key, ResultColumnsWriter write_columns) {
  if (row.kind != ReadingKind::number) return write_columns(out, row, precision);
  static KeptColumnSet table[kKeptColumnSets];
  std::uint64_t key = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(row.absorbance)) |
                      static_cast<std::uint64_t>(static_cast<std::uint16_t>(precision)) << 32 |
                      static_cast<std::uint64_t>(layout_key) << 48;
  KeptColumnSet& set = table[set_of(key, kKeptColumnSets)];
  if (statistics_serial != 0) {
    if (char* end = take_kept(set, key, statistics_serial, out)) return end;
  }
  char* start = out;
  out = write_columns(out, row, precision);
  keep(set, key, statistics_serial, start, static_cast<std::size_t>(out - start));
  return out;
}

// Built straight in the results file's buffer, for a name that is plain
// text.
template <const RowLayout& kLayout>
bool write_row_directly(TextWriter& output, const RunSettings& settings, const SampleRow& row,
                        bool columns) {
  if (!is_plain_name(row.name)) return false;
  char* out = output.reserve(kPlainRowRoom);
  for (char c : kLayout.before_name) *out++ = c;
  std::memcpy(out, row.name.data(), row.name.size());
  out += row.name.size();
  for (char c : kLayout.after_name) *out++ = c;
  out = write_row_numbers(out, settings, row.absorbance, row.concentration, kLayout.numbers);
  if (columns) {
    out -= 2;  // the line end, which goes after the columns
    out = write_kept_columns(out, row, settings.conc_precision, kLayout.numbers.key,
                             kLayout.result_columns);
    *out++ = '\r';
    *out++ = '\n';
  }
  output.commit(out);
  return true;
}

}  // namespace direct

// A sample row, with --stats its result columns, the layout's format a
// constant: for a plain name built straight in the results file's buffer,
// the texts of its numbers and columns kept by value; any other name
// spelt out by the general path.
template <const RowLayout& kLayout>
void write_sample_row(TextWriter& output, const RunSettings& settings, const SampleRow& row) {
  const bool columns = settings.statistics != 0;
  if (direct::write_row_directly<kLayout>(output, settings, row, columns)) return;
  write_general_row(output, settings, row, kLayout);
}

}  // namespace results_rows

}  // namespace calreg
