// The HTML text of the review page: every text that comes from a report
// or a file name goes through append_html_text, so that none of it can
// become markup; numbers at the precision the results file gives them;
// and how a flag reads, as text and as a mark, never by colour alone.
#pragma once

#include <string>
#include <string_view>

#include "calibration/statistics.h"

namespace calreg::review_page {

// `text` as HTML character data or attribute text (in double quotes):
// markup characters as references, and every control byte, and every byte
// that is not ASCII (a report's code page is unknown), as "?".
void append_html_text(std::string& out, std::string_view text);
std::string html_text(std::string_view text);

// A table cell of `text` (escaped, without its padding), of a class if
// one is given.
void append_cell(std::string& out, std::string_view text, std::string_view cell_class = {});
// A row of a two-column table: `name` (the page's own text) and `value`.
void append_field(std::string& out, std::string_view name, std::string_view value);

// A field as the report pads it, without the blanks and the line end
// after it, and anything after a NUL.
std::string_view without_trailing_blanks(std::string_view text);

// `value` with `precision` decimals, or "n/a" when it is not finite.
std::string number_text(double value, int precision);

// The mark shown before a flag's text: a shape of its own for each flag,
// legible on a black-and-white print. Empty for no flag.
std::string_view flag_mark(SampleFlag flag);

// The class a flagged row carries, for the style sheet.
std::string_view flag_class(SampleFlag flag);

}  // namespace calreg::review_page
