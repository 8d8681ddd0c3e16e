"""Checks a JSON document of calreg against its schema, its inputs and its
results file: python3 check_json_document.py DOCUMENT SCHEMA.

- the document validates against the JSON Schema (draft 2020-12);
- every report's and the results file's size and SHA-256 are those that
  sha256sum and the file system give;
- every value the results file shows is the document's, at the precision
  of /P: the standards and samples of each report (tabular or
  comma-separated), the line's numbers and the statistics in the
  comma-separated layout.
Prints "ok", or the first difference and exits 1.
"""
import json
import os
import re
import struct
import subprocess
import sys

import jsonschema


def fail(message):
    print(message)
    sys.exit(1)


def sha256sum(path):
    out = subprocess.run(["sha256sum", path], check=True, capture_output=True).stdout
    return out.split()[0].decode()


def as_float32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def shown(value, precision, as_float=True):
    if value is None:
        return None
    return "%.*f" % (precision, as_float32(value) if as_float else value)


def check_files(document):
    for report in document["reports"]:
        if report["sha256"] != sha256sum(report["path"]):
            fail("sha256 of %s differs" % report["path"])
        if report["size"] != os.path.getsize(report["path"]):
            fail("size of %s differs" % report["path"])
    results = document["results_file"]
    if results["sha256"] is not None:
        if results["sha256"] != sha256sum(results["path"]):
            fail("sha256 of the results file differs")
        if results["size"] != os.path.getsize(results["path"]):
            fail("size of the results file differs")


def expect(what, got, wanted):
    if got != wanted:
        fail("%s: the results file has %r, the document %r" % (what, got, wanted))


def csv_blocks(path):
    import csv

    rows = list(csv.reader(open(path, newline="", encoding="latin-1")))
    blocks = []
    for row in rows:
        if row[:3] == ["Standard", "Abs", "Conc"]:
            blocks.append([])
        if blocks:
            blocks[-1].append(row)
    return blocks


def check_comma_separated(document, path):
    settings = document["settings"]
    ap, cp = settings["absorbance_precision"], settings["concentration_precision"]
    blocks = csv_blocks(path)
    expect("reports", len(blocks), len(document["reports"]))
    for block, report in zip(blocks, document["reports"]):
        standards = [r for r in block[1:] if r and r[0] != "Statistic"][: len(report["points"])]
        for row, point in zip(standards, report["points"]):
            expect("standard", row[0].strip(), point["name"])
            expect("standard's absorbance", row[1], shown(point["absorbance"], ap) or "")
            expect("standard's concentration", row[2], shown(point["concentration"], cp) or "")
        stats = {r[0]: r[1] for r in block if len(r) == 3}
        line = report["line"]
        if line is not None and "slope" in stats:
            for key in ("slope", "intercept", "r"):
                expect(key, as_float32(float(stats[key])), as_float32(line[key]))
        statistics = report["statistics"]
        if statistics is not None and statistics["available"]:
            for csv_key, key in (("s(y)", "s_y"), ("s(x0)", "s_x0"), ("V(x0)", "v_x0"),
                                 ("x_c", "x_c"), ("x_d", "x_d")):
                expect(csv_key, float(stats[csv_key]), statistics[key])
        start = next(i for i, r in enumerate(block) if r and r[0] == "Sample")
        samples = [r for r in block[start + 1:] if r]
        expect("samples", len(samples), len(report["samples"]))
        for row, sample in zip(samples, report["samples"]):
            expect("sample", row[0].strip(), sample["name"])
            expect("sample's absorbance", row[1], shown(sample["absorbance"], ap) or "")
            expect("sample's concentration", row[2], shown(sample["concentration"], cp) or "")
            if len(row) > 3:
                expect("sample's +/-", row[3], shown(sample["u"], cp, False) or "")
                expect("sample's flag", row[4], sample["flag"] or "")


def check_tabular(document, path):
    settings = document["settings"]
    ap, cp = settings["absorbance_precision"], settings["concentration_precision"]
    text = open(path, encoding="latin-1").read().replace("\r\n", "\n")
    blocks = text.split("REPORT FILE: ")[1:]
    expect("reports", len(blocks), len(document["reports"]))
    for block, report in zip(blocks, document["reports"]):
        lines = block.split("\n")
        expect("report", lines[0], report["name"])
        start = next(i for i, l in enumerate(lines) if l.startswith("Sample\t"))
        rows = []
        for line in lines[start + 2:]:
            if not line.strip() or line.startswith("End of report"):
                break
            rows.append(line.split("\t"))
        expect("samples", len(rows), len(report["samples"]))
        for row, sample in zip(rows, report["samples"]):
            fields = [f.strip() for f in row if f.strip()]
            expect("sample", row[0].strip(), sample["name"])
            expect("sample's absorbance", fields[1], shown(sample["absorbance"], ap) or "n/a")
            expect("sample's concentration", fields[2],
                   shown(sample["concentration"], cp) or "n/a")


def main():
    document = json.load(open(sys.argv[1], encoding="utf-8"))
    schema = json.load(open(sys.argv[2], encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    errors = list(jsonschema.Draft202012Validator(schema).iter_errors(document))
    if errors:
        fail("schema: %s at %s" % (errors[0].message, list(errors[0].absolute_path)))
    check_files(document)
    results = document["results_file"]
    if results["sha256"] is not None:
        if document["settings"]["layout"] == "comma-separated":
            check_comma_separated(document, results["path"])
        else:
            check_tabular(document, results["path"])
    print("ok")


main()
