#!/usr/bin/env python3
"""Converts a servo control-table data set (models.csv, tables/<layout>.csv, overrides.csv, values.csv) into
the text tables of catalogue/servo/data.

    scripts/convert-servo-facts.py SOURCE_DIR [OUT_DIR]

OUT_DIR defaults to catalogue/servo/data beside this script. The output is what the build compiles into the
program; rerunning on the same source gives the same files.
"""
import csv
import os
import re
import sys

AREAS = {"EEPROM": "E", "RAM": "R", "Hybrid": "H"}
SIGNED = {"yes": "s", "no": "u"}
ITEM_HEADER = ("# address|size|caption|access|area|initial|min|max|scale|unit|signed|list|bound by|"
               "alt when|alt min|alt max|alt scale|alt unit\n")
# Override fields by their source column names.
FIELDS = {"initial": "initial", "min": "min", "max": "max", "unit_scale": "scale", "unit": "unit",
          "signed": "signed", "enum": "list", "bound_by": "bound by", "access": "access",
          "alt_condition": "alt when", "alt_min": "alt min", "alt_max": "alt max",
          "alt_unit_scale": "alt scale", "alt_unit": "alt unit"}


def rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def check_text(s, where):
    if "|" in s or "\n" in s:
        sys.exit(f"{where}: '|' or a line break in \"{s}\"")
    return s


def condition(text, layout_rows, where):
    """"Drive Mode bit 2 (0x04) = 1" -> "<address of Drive Mode>&0x04"."""
    if not text:
        return ""
    m = re.fullmatch(r"(.+?) bit \d+ \((0x[0-9A-Fa-f]+)\) = 1", text)
    if not m:
        sys.exit(f"{where}: condition \"{text}\" not understood")
    at = [r["address"] for r in layout_rows if r["name"] == m.group(1)]
    if len(at) != 1:
        sys.exit(f"{where}: condition names \"{m.group(1)}\", found {len(at)} times")
    return f"{at[0]}&{m.group(2)}"


def value(field, v, layout_rows, where):
    if field == "signed":
        return SIGNED[v]
    if field == "alt_condition":
        return condition(v, layout_rows, where)
    return check_text(v, where)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    src = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) == 3 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                "..", "catalogue", "servo", "data")
    models = rows(os.path.join(src, "models.csv"))
    layouts = {}
    for m in models:
        name = os.path.splitext(os.path.basename(m["table_file"]))[0]
        layouts.setdefault(name, rows(os.path.join(src, m["table_file"])))

    for name, items in layouts.items():
        lines = [f"# Layout \"{name}\": one item per line, values of the layout's reference model.\n", ITEM_HEADER]
        for r in items:
            where = f"{name} {r['address']}"
            f = [r["address"], r["size"], check_text(r["name"], where), r["access"], AREAS[r["area"]]]
            f += [value(col, r[col], items, where) for col in
                  ("initial", "min", "max", "unit_scale", "unit", "signed", "enum", "bound_by")]
            alt = [value(col, r[col], items, where) for col in
                   ("alt_condition", "alt_min", "alt_max", "alt_unit_scale", "alt_unit")]
            if any(alt):
                f += alt
            while len(f) > 11 and f[-1] == "":
                f.pop()
            lines.append("|".join(f) + "\n")
        write(out, name, lines)

    lines = ["# model number|name|family|layout|factory ID(s)|factory rate code|notes\n"]
    for m in models:
        if m["protocol"] != "2.0":
            sys.exit(f"model {m['model_number']}: protocol {m['protocol']}")
        layout = os.path.splitext(os.path.basename(m["table_file"]))[0]
        lines.append("|".join([m["model_number"], check_text(m["name"], m["name"]), m["family"], layout,
                               m["default_id"], m["default_baud_code"], check_text(m["notes"], m["name"])]) + "\n")
    write(out, "models", lines)

    by_number = {m["model_number"]: os.path.splitext(os.path.basename(m["table_file"]))[0] for m in models}
    lines = ["# model number|address|field|value: where a model differs from its layout (empty value: none)\n"]
    for r in rows(os.path.join(src, "overrides.csv")):
        where = f"override {r['model_number']} {r['address']}"
        if r["field"] not in FIELDS:
            sys.exit(f"{where}: field {r['field']}")
        v = value(r["field"], r["value"], layouts[by_number[r["model_number"]]], where)
        lines.append("|".join([r["model_number"], r["address"], FIELDS[r["field"]], v]) + "\n")
    write(out, "overrides", lines)

    lines = ["# list|value|meaning; lists named *_bits are bit fields: value = mask, or mask:pattern for a "
             "multi-bit field\n"]
    for r in rows(os.path.join(src, "values.csv")):
        lines.append("|".join([r["list"], r["value"], check_text(r["meaning"], r["list"])]) + "\n")
    write(out, "lists", lines)


def write(out, name, lines):
    with open(os.path.join(out, name + ".txt"), "w", encoding="utf-8", newline="\n") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
