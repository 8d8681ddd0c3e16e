// The text reader against a plain byte-at-a-time model of text mode and
// fgets: random texts of CRs, LFs, Ctrl-Zs and ordinary characters, short
// and long lines, lines across the reader's block boundary, several line
// limits, and a second reading after a rewind.
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text_streams.h"
#include "support/memory_file.h"

namespace calreg {
namespace {

// Text mode drops every CR and ends at Ctrl-Z; a line is at most
// `max_chars` characters, its LF included.
std::vector<std::string> model_lines(const std::string& bytes, std::size_t max_chars) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c == '\r') continue;
    line += c;
    if (c == '\n' || line.size() == max_chars) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> reader_lines(TextReader& reader, std::size_t max_chars) {
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.read_line(line, max_chars)) lines.emplace_back(line);
  return lines;
}

std::string random_text(std::mt19937& random, std::size_t size) {
  static constexpr char kBytes[] = {'a', 'b', ' ', '\t', '\r', '\n', '\x1a'};
  // Mostly ordinary characters and CR LF pairs, as reports are.
  std::string text;
  while (text.size() < size) {
    unsigned pick = random() % 100;
    if (pick < 70) {
      text += kBytes[random() % 4];
    } else if (pick < 90) {
      text += "\r\n";
    } else if (pick < 99) {
      text += kBytes[4 + random() % 2];
    } else if (random() % 8 == 0) {
      text += '\x1a';
    }
  }
  return text;
}

TEST(TextReaderModel, MatchesTextModeAndFgets) {
  std::mt19937 random(1997);
  for (int round = 0; round < 300; ++round) {
    // Some texts span several of the reader's blocks.
    std::size_t size = round % 10 == 0 ? 200000 + random() % 1000 : random() % 3000;
    std::string bytes = random_text(random, size);
    std::size_t max_chars = std::vector<std::size_t>{1, 2, 7, 254, 255, 100000}[round % 6];
    std::vector<std::string> expected = model_lines(bytes, max_chars);

    testing::MemoryFile file(bytes);
    TextReader reader(file);
    ASSERT_EQ(reader_lines(reader, max_chars), expected) << "round " << round;
    ASSERT_TRUE(reader.rewind());
    ASSERT_EQ(reader_lines(reader, max_chars), expected) << "round " << round << " again";
  }
}

TEST(TextReaderModel, LinesAtTheBlockBoundary) {
  // A CR LF split by the end of a block, and a line ending exactly there.
  for (std::size_t shift : {0u, 1u, 2u, 3u}) {
    std::string bytes(kTextBlockSize - shift, 'x');
    bytes += "\r\nSAMPLE\r\n\r\n";
    bytes[100] = '\n';
    testing::MemoryFile file(bytes);
    TextReader reader(file);
    EXPECT_EQ(reader_lines(reader, 255), model_lines(bytes, 255)) << shift;
  }
}

}  // namespace
}  // namespace calreg
