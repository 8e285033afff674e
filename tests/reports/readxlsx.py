#!/usr/bin/python3
"""Reads an .xlsx workbook back with openpyxl and prints what the export tests
check as JSON: per sheet its name, frozen cell, autofilter range, column widths
and every cell with its value, type, number format, font, fill and borders."""
import datetime
import json
import sys

import openpyxl


def color(c):
    return c.rgb if c is not None and c.type == "rgb" else None


def cell(c):
    v = c.value
    if isinstance(v, (datetime.datetime, datetime.date)):
        v = v.isoformat()
    b = c.border
    return {
        "v": v,
        "t": c.data_type,
        "fmt": c.number_format,
        "bold": bool(c.font.b),
        "size": c.font.sz,
        "fill": c.fill.fill_type,
        "fillColor": color(c.fill.fgColor) if c.fill.fill_type else None,
        "border": [s.style for s in (b.left, b.right, b.top, b.bottom)],
        "borderColor": [color(s.color) if s.color is not None else None for s in (b.left, b.right, b.top, b.bottom)],
    }


def main(path):
    wb = openpyxl.load_workbook(path)
    out = []
    for ws in wb.worksheets:
        widths = {}
        for key, dim in ws.column_dimensions.items():
            # A range of columns shares one entry; give each its width.
            for col in range(dim.min or 0, (dim.max or 0) + 1):
                if col:
                    widths[openpyxl.utils.get_column_letter(col)] = dim.width
        out.append({
            "title": ws.title,
            "freeze": ws.freeze_panes,
            "filter": ws.auto_filter.ref,
            "widths": widths,
            "rows": [[cell(c) for c in row] for row in ws.iter_rows()],
        })
    json.dump({"sheets": out}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
