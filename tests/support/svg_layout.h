// Reads back what a picture draws, as far as its tests need it: every
// text with the box it takes (estimated from its length and font size,
// turned for a rotated title), every drawn mark with its points, and the
// page size. The estimate takes an average character width, so that two
// boxes that overlap here overlap on any renderer.
#pragma once

#include <algorithm>
#include <map>
#include <cstdlib>
#include <string>
#include <vector>

namespace calreg::testing {

struct SvgBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool overlaps(const SvgBox& o, double slack = 0.5) const {
    return left < o.right - slack && o.left < right - slack && top < o.bottom - slack &&
           o.top < bottom - slack;
  }
  bool inside(const SvgBox& o) const {
    return left >= o.left && right <= o.right && top >= o.top && bottom <= o.bottom;
  }
};

struct SvgText {
  std::string text;  // entities read back
  double x = 0, y = 0, size = 16;
  SvgBox box;
};

// A drawn element: its name, attributes, the points it passes through and
// the title it carries (empty when none).
struct SvgMark {
  std::string element;
  std::map<std::string, std::string> attributes;
  std::vector<std::pair<double, double>> points;
  std::string title;
  bool clipped = false;  // by a clip path of its own or of its group
};

// Parts as one text, for a failure message: "a | b".
inline std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " | ") + part;
  return text;
}

inline std::string unescaped(const std::string& text) {
  static const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  std::string out = text;
  for (auto [entity, plain] : entities) {
    for (std::size_t at = out.find(entity); at != std::string::npos; at = out.find(entity, at + 1))
      out.replace(at, std::string(entity).size(), plain);
  }
  return out;
}

inline std::map<std::string, std::string> svg_attributes(const std::string& tag) {
  std::map<std::string, std::string> attributes;
  for (std::size_t at = tag.find("=\""); at != std::string::npos; at = tag.find("=\"", at + 1)) {
    std::size_t name_start = tag.find_last_of(" \t\n", at) + 1;
    std::size_t value_end = tag.find('"', at + 2);
    if (value_end == std::string::npos) break;
    attributes[tag.substr(name_start, at - name_start)] = tag.substr(at + 2, value_end - at - 2);
    at = value_end;
  }
  return attributes;
}

inline std::vector<double> svg_numbers(const std::string& text) {
  std::vector<double> numbers;
  const char* at = text.c_str();
  while (*at) {
    if ((*at >= '0' && *at <= '9') || *at == '-' || *at == '.') {
      char* end = nullptr;
      double value = std::strtod(at, &end);
      if (end != at) {
        numbers.push_back(value);
        at = end;
        continue;
      }
    }
    ++at;
  }
  return numbers;
}

class SvgLayout {
 public:
  static constexpr double kCharWidth = 0.6;  // of the font size, an average

  explicit SvgLayout(std::string svg) {
    // What a clip path holds is never drawn.
    std::size_t defs = svg.find("<defs>");
    if (defs != std::string::npos) svg.erase(defs, svg.find("</defs>", defs) - defs);
    auto root = svg_attributes(svg.substr(svg.find("<svg "), svg.find('>', svg.find("<svg ")) -
                                                                 svg.find("<svg ")));
    page = {0, 0, std::stod(root["width"]), std::stod(root["height"])};
    std::vector<double> sizes{16};
    std::vector<bool> clips{false};
    for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
      std::size_t end = svg.find('>', at);
      if (end == std::string::npos) break;
      std::string tag = svg.substr(at, end - at + 1);
      // "</g>" is named "/g".
      std::string name = tag.substr(1, tag.find_first_of(" />", 2) - 1);
      if (name == "g") {
        auto attributes = svg_attributes(tag);
        sizes.push_back(attributes.count("font-size") ? std::stod(attributes["font-size"])
                                                     : sizes.back());
        clips.push_back(clips.back() || attributes.count("clip-path"));
      } else if (name == "/g") {
        if (sizes.size() > 1) sizes.pop_back();
        if (clips.size() > 1) clips.pop_back();
      } else if (name == "text") {
        std::size_t close = svg.find("</text>", end);
        texts.push_back(read_text(svg_attributes(tag), unescaped(svg.substr(end + 1, close - end - 1)),
                                  sizes.back()));
      } else if (name == "circle" || name == "path" || name == "rect" || name == "line") {
        std::string title;
        if (tag.size() >= 2 && tag[tag.size() - 2] != '/' &&
            svg.compare(end + 1, 7, "<title>") == 0) {
          std::size_t close = svg.find("</title>", end);
          title = unescaped(svg.substr(end + 8, close - end - 8));
        }
        marks.push_back(read_mark(name, svg_attributes(tag), title));
        marks.back().clipped = clips.back() || marks.back().attributes.count("clip-path");
      }
      at = end;
    }
  }

  // Pairs of texts whose boxes overlap, as "A / B".
  std::vector<std::string> overlapping_texts() const {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < texts.size(); ++i)
      for (std::size_t j = i + 1; j < texts.size(); ++j)
        if (texts[i].box.overlaps(texts[j].box)) found.push_back(texts[i].text + " / " + texts[j].text);
    return found;
  }
  // Texts and points of marks outside the page.
  std::vector<std::string> outside_the_page() const {
    std::vector<std::string> found;
    for (const SvgText& t : texts)
      if (!t.box.inside(page)) found.push_back(t.text);
    for (const SvgMark& m : marks)
      for (auto [x, y] : m.clipped ? decltype(m.points){} : m.points)
        if (x < page.left || x > page.right || y < page.top || y > page.bottom)
          found.push_back(m.element + " " + m.title);
    return found;
  }
  // Texts and label grounds (white rectangles seen through) that cover a
  // data point's mark: a point of the main panel (a titled mark other than
  // the band) or of the low end (a mark in a clipped group, unclipped
  // itself), as "text / point".
  std::vector<std::string> labels_over_points() const {
    std::vector<std::pair<SvgBox, std::string>> points;
    for (const SvgMark& m : marks) {
      bool low_end_point = m.clipped && !m.attributes.count("clip-path") &&
                           (m.element == "circle" || m.element == "path");
      bool titled = !m.title.empty() && m.title.find("band") == std::string::npos;
      if ((titled || low_end_point) && !m.points.empty())
        points.push_back({box_of(m), titled ? m.title : m.element + " in the low end"});
    }
    std::vector<std::pair<SvgBox, std::string>> labels;
    for (const SvgText& t : texts) labels.push_back({t.box, t.text});
    for (const SvgMark& m : marks) {
      if (m.element == "rect" && m.attributes.count("fill-opacity") &&
          m.attributes.at("fill") == "#ffffff")
        labels.push_back({box_of(m), "a label's ground"});
    }
    std::vector<std::string> found;
    for (const auto& [label, text] : labels)
      for (const auto& [point, title] : points)
        if (label.overlaps(point, 0)) found.push_back(text + " / " + title);
    return found;
  }
  // The box a mark takes, its outline included.
  static SvgBox box_of(const SvgMark& m) {
    double reach = m.attributes.count("stroke-width") ? std::stod(m.attributes.at("stroke-width")) / 2
                                                      : 0.5;
    if (m.element == "circle") reach += std::stod(m.attributes.at("r"));
    SvgBox box{m.points[0].first, m.points[0].second, m.points[0].first, m.points[0].second};
    for (auto [x, y] : m.points) {
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
    return {box.left - reach, box.top - reach, box.right + reach, box.bottom + reach};
  }
  const SvgText* text_of(const std::string& text) const {
    for (const SvgText& t : texts)
      if (t.text == text) return &t;
    return nullptr;
  }
  std::vector<const SvgMark*> titled(const std::string& title_start) const {
    std::vector<const SvgMark*> found;
    for (const SvgMark& m : marks)
      if (!m.title.empty() && m.title.rfind(title_start, 0) == 0) found.push_back(&m);
    return found;
  }

  SvgBox page;
  std::vector<SvgText> texts;
  std::vector<SvgMark> marks;

 private:
  static SvgText read_text(std::map<std::string, std::string> a, std::string text,
                           double inherited) {
    SvgText t;
    t.text = std::move(text);
    t.x = std::stod(a["x"]);
    t.y = std::stod(a["y"]);
    t.size = a.count("font-size") ? std::stod(a["font-size"]) : inherited;
    double width = static_cast<double>(t.text.size()) * t.size * kCharWidth;
    std::string anchor = a.count("text-anchor") ? a["text-anchor"] : "start";
    double from = anchor == "middle" ? -width / 2 : anchor == "end" ? -width : 0;
    if (a.count("transform") && a["transform"].rfind("rotate(-90", 0) == 0) {
      // Turned a quarter left about its anchor: the text runs upward.
      t.box = {t.x - 0.75 * t.size, t.y - from - width, t.x + 0.2 * t.size, t.y - from};
    } else {
      t.box = {t.x + from, t.y - 0.75 * t.size, t.x + from + width, t.y + 0.2 * t.size};
    }
    return t;
  }

  static SvgMark read_mark(std::string element, std::map<std::string, std::string> a,
                           std::string title) {
    SvgMark m;
    m.element = std::move(element);
    m.title = std::move(title);
    auto number = [&](const char* name) { return a.count(name) ? std::stod(a[name]) : 0.0; };
    if (m.element == "circle") {
      m.points.push_back({number("cx"), number("cy")});
    } else if (m.element == "line") {
      m.points = {{number("x1"), number("y1")}, {number("x2"), number("y2")}};
    } else if (m.element == "rect") {
      m.points = {{number("x"), number("y")},
                  {number("x") + number("width"), number("y") + number("height")}};
    } else {
      std::vector<double> xy = svg_numbers(a["d"]);
      for (std::size_t i = 0; i + 1 < xy.size(); i += 2) m.points.push_back({xy[i], xy[i + 1]});
    }
    m.attributes = std::move(a);
    return m;
  }
};

}  // namespace calreg::testing
