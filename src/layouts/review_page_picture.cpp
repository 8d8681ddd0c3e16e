// The calibration picture inline: the document --plot writes, drawn by
// the same code into memory (it is at most a thousand samples), then
// made an element of the page.
#include <cstring>

#include "layouts/review_page_parts.h"

namespace calreg::review_page {

namespace {

// A File that keeps what is written in a string.
class TextFile : public File {
 public:
  explicit TextFile(std::string& text) : text_(text) {}
  long read(void*, std::size_t) override { return -1; }
  bool write(const void* data, std::size_t size) override {
    text_.append(static_cast<const char*>(data), size);
    return true;
  }
  bool write_at_exit(const void* data, std::size_t size) override { return write(data, size); }
  bool rewind() override { return false; }
  bool cut(std::uint64_t) override { return false; }
  bool close() override { return true; }
  FileIdentity identity() const override { return {}; }

 private:
  std::string& text_;
};

// Every occurrence of `from` in `text` replaced by `to`.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
    out.append(text, at, found - at);
    out += to;
  }
  out.append(text, at);
  text.swap(out);
}

}  // namespace

std::string inline_picture(const ReportDraft& report) {
  if (!report.picture || !report.picture->has_points()) return {};
  std::string svg;
  TextFile file(svg);
  report.picture->write(file, report.name);
  // The prolog (declaration, comment, document type) belongs to a file of
  // its own; the element begins at "<svg".
  const std::size_t start = svg.find("<svg ");
  if (start == std::string::npos) return {};
  svg.erase(0, start);
  // Report text never holds a double quote here (it is escaped), so these
  // are the picture's own attributes.
  const std::string prefix = "r" + std::to_string(report.number) + "-";
  replace_all(svg, "<clipPath id=\"", "<clipPath id=\"" + prefix);
  replace_all(svg, "=\"url(#", "=\"url(#" + prefix);
  return svg;
}

}  // namespace calreg::review_page
