"""Reads the MPEL check outputs the test wrote, as a spreadsheet user would.

Arguments: the stem of the files (…/mpel-<case>); reads .csv (UTF-8 with BOM,
";"), .json and .xlsx (openpyxl), recomputes every row value and the sums
from the JSON, and prints one line per disagreement. Exit code 0 when none.
"""
import csv
import io
import json
import sys
from decimal import Decimal, ROUND_HALF_UP

import openpyxl

stem = sys.argv[1]
problems = []
HEAD = ["OZ", "Kurztext", "Einheit", "LV-Menge", "Abrechnungsmenge", "Vorabrechnung",
        "Rechnungszuwachs", "Geprüfte Menge", "Fertigstellungsgrad %", "Status", "Restmenge",
        "Mehrmenge", "EP", "LV-Wert", "Abrechnungswert", "Zuwachswert", "Geprüfter Wert",
        "Mehrungswert", "Schätzmenge"]
NUMBERS = {3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17}


def r2(v):
    return v.quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)


data = json.load(open(stem + ".json", encoding="utf-8"))
if list(data.keys()) != ["titel", "zeilen", "summen", "pruefbericht"]:
    problems.append(f"json keys {list(data.keys())}")
rows = data["zeilen"]

raw = open(stem + ".csv", "rb").read()
if not raw.startswith(b"\xef\xbb\xbf"):
    problems.append("csv without BOM")
lines = list(csv.reader(io.StringIO(raw.decode("utf-8-sig"), newline=""), delimiter=";"))
if lines[0] != HEAD:
    problems.append(f"csv header {lines[0]}")
if len(lines) != len(rows) + 1:
    problems.append(f"csv has {len(lines) - 1} rows, json {len(rows)}")
for n, (line, row) in enumerate(zip(lines[1:], rows), 1):
    if len(line) != 19:
        problems.append(f"csv row {n}: {len(line)} cells")
        continue
    if list(row.keys()) != HEAD:
        problems.append(f"json row {n} keys")
    for i, head in enumerate(HEAD):
        want = row[head]
        cell = line[i]
        if i in NUMBERS:
            want = "" if want is None else want.replace(".", ",")
        elif want and want[0] in "=+-@":
            want = "'" + want  # a text the spreadsheet would run as a formula
        if cell != want:
            problems.append(f"csv row {n} {head}: {cell!r} != {want!r}")

    def d(key):
        return Decimal(row[key]) if row[key] is not None else None

    lv, billed, price = d("LV-Menge"), d("Abrechnungsmenge"), d("EP")
    prev, checked = d("Vorabrechnung"), d("Geprüfte Menge")
    basis = checked if checked is not None else billed
    inc = billed - (prev or 0)
    expect = {
        "Rechnungszuwachs": inc,
        "LV-Wert": r2(lv * price),
        "Abrechnungswert": r2(billed * price),
        "Zuwachswert": r2(inc * price),
        "Restmenge": lv - basis if basis < lv else Decimal(0),
        "Mehrmenge": basis - lv if basis > lv else Decimal(0),
        "Mehrungswert": r2((basis - lv if basis > lv else Decimal(0)) * price),
    }
    if checked is not None:
        expect["Geprüfter Wert"] = r2(checked * price)
    for key, value in expect.items():
        if d(key) != value:
            problems.append(f"json row {n} {key}: {row[key]} != {value}")

sums = data["summen"]
for key, col in [("LV-Wert", "LV-Wert"), ("Abrechnungswert", "Abrechnungswert"),
                 ("Zuwachswert", "Zuwachswert"), ("Geprüfter Wert", "Geprüfter Wert"),
                 ("Mehrungswert", "Mehrungswert")]:
    total = sum((Decimal(r[col]) for r in rows if r[col] is not None), Decimal(0))
    if Decimal(sums[key]) != total:
        problems.append(f"sum {key}: {sums[key]} != {total}")

book = openpyxl.load_workbook(stem + ".xlsx")
if book.sheetnames != ["MPEL", "Prüfbericht"]:
    problems.append(f"sheets {book.sheetnames}")
sheet = [list(r) for r in book["MPEL"].iter_rows(values_only=True)]
if list(sheet[0][:19]) != HEAD:
    problems.append(f"xlsx header {sheet[0]}")
for n, (cells, row) in enumerate(zip(sheet[1:], rows), 1):
    for i, head in enumerate(HEAD):
        want = row[head]
        got = cells[i] if i < len(cells) else None
        if i in NUMBERS:
            if want is None:
                ok = got is None
            else:
                ok = isinstance(got, (int, float)) and abs(Decimal(str(got)) - Decimal(want)) < Decimal("1e-9")
        else:
            ok = (got or "") == want
        if not ok:
            problems.append(f"xlsx row {n} {head}: {got!r} != {want!r}")
last = sheet[len(rows) + 1]
if last[0] != "Summe":
    problems.append(f"xlsx sum row {last}")
for i, key in zip(range(13, 18), ["LV-Wert", "Abrechnungswert", "Zuwachswert", "Geprüfter Wert",
                                  "Mehrungswert"]):
    if not isinstance(last[i], (int, float)) or abs(Decimal(str(last[i])) - Decimal(sums[key])) > Decimal("1e-9"):
        problems.append(f"xlsx sum {key}: {last[i]!r}")
report = [list(r) for r in book["Prüfbericht"].iter_rows(values_only=True)]
if report[0] != ["Art", "OZ", "Hinweis"]:
    problems.append(f"report header {report[0]}")
if len(report) - 1 != len(data["pruefbericht"]):
    problems.append("report rows")
for cells, issue in zip(report[1:], data["pruefbericht"]):
    if [c or "" for c in cells] != [issue["art"], issue["oz"], issue["hinweis"]]:
        problems.append(f"report row {cells}")

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
