#!/usr/bin/env python3
"""Prints what openpyxl sees in the workbook argv[1] as JSON on standard output:
{"sheets": [{"name", "rows": [[{"value": str, "type": data_type}, ...]], "columnFormats": {"A": fmt}}]}
"""
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def main():
    wb = openpyxl.load_workbook(sys.argv[1])
    out = {"sheets": []}
    for ws in wb.worksheets:
        rows = []
        for row in ws.iter_rows():
            rows.append([{"value": "" if c.value is None else str(c.value), "type": c.data_type,
                          "format": c.number_format} for c in row])
        formats = {}
        for dim in ws.column_dimensions.values():
            if dim.min and dim.max:
                for index in range(dim.min, dim.max + 1):
                    formats[get_column_letter(index)] = dim.number_format
        out["sheets"].append({"name": ws.title, "rows": rows, "columnFormats": formats})
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
