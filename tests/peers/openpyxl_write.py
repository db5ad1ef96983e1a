#!/usr/bin/env python3
"""Writes a workbook with openpyxl from a JSON description (argv[1]) to argv[2].

Description: {"sheets": [{"name": str, "rows": [[cell, ...], ...]}], "date1904": bool}
A cell is null (no cell), a JSON string/number/bool, or {"date": "YYYY-MM-DD"},
{"datetime": "YYYY-MM-DDTHH:MM:SS"}, {"time": "HH:MM:SS"}, {"formula": "=..."}.
"""
import datetime
import json
import sys

import openpyxl


def value_of(cell):
    if isinstance(cell, dict):
        if "date" in cell:
            return datetime.date.fromisoformat(cell["date"])
        if "datetime" in cell:
            return datetime.datetime.fromisoformat(cell["datetime"])
        if "time" in cell:
            return datetime.time.fromisoformat(cell["time"])
        if "formula" in cell:
            return cell["formula"]
    return cell


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        spec = json.load(f)
    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    if spec.get("date1904"):
        wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
    for sheet in spec["sheets"]:
        ws = wb.create_sheet(sheet["name"])
        for r, row in enumerate(sheet["rows"], start=1):
            for c, cell in enumerate(row, start=1):
                if cell is not None:
                    ws.cell(row=r, column=c, value=value_of(cell))
    wb.save(sys.argv[2])


if __name__ == "__main__":
    main()
