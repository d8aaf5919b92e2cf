#!/usr/bin/env python3
"""Prints a workbook as JSON: {sheet: [[{"t": type, "v": value, "f": number format}, ...], ...]}."""
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
out = {}
for sheet in book.worksheets:
    rows = []
    for row in sheet.iter_rows():
        rows.append([{"t": cell.data_type, "v": cell.value, "f": cell.number_format} for cell in row])
    out[sheet.title] = rows
json.dump(out, sys.stdout, ensure_ascii=False)
