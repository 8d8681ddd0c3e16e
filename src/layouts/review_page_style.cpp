// The review page's style sheet. On screen: the summary as a table whose
// failed and warned rows stand out, a filter that shows only those (the
// :target of a link, no script), sections folded unless they need a look.
// In print: each report on a page of its own, every section unfolded,
// tables kept whole where they fit, and every flag and standing legible
// in black and white, as a mark and as text.
#include "layouts/review_page_parts.h"

namespace calreg::review_page {

std::string_view style_sheet() {
  return R"(
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; font-size: 14px;
       color: #111; background: #fff; margin: 1.5em; }
h1 { font-size: 1.5em; margin: 0 0 .3em 0; }
h2 { font-size: 1.2em; margin: 1em 0 .4em 0; }
h3 { font-size: 1em; margin: .8em 0 .3em 0; }
table { border-collapse: collapse; margin: .4em 0 .8em 0; }
th, td { border: 1px solid #bbb; padding: .15em .5em; text-align: left; vertical-align: top; }
thead th { background: #eee; }
caption { text-align: left; font-weight: bold; padding: .2em 0; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
.run th { background: #f4f4f4; font-weight: normal; }
.run td, .fields td { font-family: "DejaVu Sans Mono", monospace; word-break: break-all; }
.notice { border: 3px solid #b00; padding: .5em .8em; font-weight: bold; }
.notice::before { content: "\26A0  "; }
.filter { margin: .8em 0; }
.filter a { margin-right: 1.5em; }
#attention:target ~ table.summary tr.passed,
#attention:target ~ section.passed { display: none; }
#attention:target ~ .filter a.only { font-weight: bold; }
tr.failed td { background: #fde0dc; }
tr.warned td { background: #fff3c4; }
tr.failed td.standing, tr.warned td.standing, .report.failed .standing,
.report.warned .standing, td.verdict.fail, tr.fail td { font-weight: bold; }
td.flagged, td.warned { font-weight: bold; }
section.report { border-top: 2px solid #444; margin-top: 1.2em; }
section.report > details > summary { font-size: 1.15em; font-weight: bold; padding: .4em 0;
                                     cursor: pointer; }
section.failed > details > summary { color: #900; }
section.warned > details > summary { color: #7a5500; }
.fields th { font-weight: normal; background: #f4f4f4; }
.calibration { display: flex; flex-wrap: wrap; gap: 0 2em; align-items: flex-start; }
figure.picture { margin: .5em 0; }
figure.picture svg { max-width: 100%; height: auto; border: 1px solid #ddd; }
tr.above td, tr.nd td, tr.loq td { background: #eef3ff; }
tr.na td { color: #555; font-style: italic; }
td.flag { font-weight: bold; white-space: nowrap; }
.mark { font-style: normal; }
.warnings { border-left: 4px solid #c90; padding-left: .8em; }
.warnings ul { margin: .2em 0; padding-left: 1.2em; list-style: none; }
p.more { font-weight: bold; }
@media print {
  body { margin: 0; font-size: 10pt; color: #000; }
  .filter, p.top { display: none; }
  #attention:target ~ table.summary tr.passed,
  #attention:target ~ section.passed { display: revert; }
  section.report { break-before: page; border-top: none; }
  details::details-content { content-visibility: visible; display: block; }
  summary { list-style: none; }
  summary::-webkit-details-marker { display: none; }
  table, figure.picture, .warnings { break-inside: avoid; }
  thead { display: table-header-group; }
  tr { break-inside: avoid; }
  tr.failed td, tr.warned td, tr.above td, tr.nd td, tr.loq td, thead th { background: none; }
  tr.failed td, tr.warned td { border-top: 2px solid #000; border-bottom: 2px solid #000; }
  section.failed > details > summary, section.warned > details > summary { color: #000; }
  a { color: #000; text-decoration: none; }
  figure.picture svg { border: none; width: 15cm; }
  .calibration { display: block; }
}
)";
}

}  // namespace calreg::review_page
