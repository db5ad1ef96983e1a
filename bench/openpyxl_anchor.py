#!/usr/bin/env python3
"""Anchor for bench_spreadsheet: openpyxl writing or reading the same rows. Prints the seconds the
operation itself took (interpreter start and JSON loading excluded).
  openpyxl_anchor.py write rows.json out.xlsx   rows.json: [[text, ...], ...] (header first)
  openpyxl_anchor.py read in.xlsx               reads every cell's value of every worksheet
"""
import json
import sys
import time

import openpyxl


def write(rows_path, out_path):
    with open(rows_path, encoding="utf-8") as f:
        rows = json.load(f)
    start = time.perf_counter()
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Passwords"
    for row in rows:
        ws.append(row)
    wb.save(out_path)
    return time.perf_counter() - start


def read(path):
    start = time.perf_counter()
    wb = openpyxl.load_workbook(path)
    count = 0
    for ws in wb.worksheets:
        for row in ws.iter_rows(values_only=True):
            count += sum(1 for v in row[:6] if v is not None)
    return time.perf_counter() - start


if __name__ == "__main__":
    seconds = write(sys.argv[2], sys.argv[3]) if sys.argv[1] == "write" else read(sys.argv[2])
    print(f"{seconds:.6f}")
