"""Reads a timesheet CSV with Python's csv module and recomputes its "Soll".

Arguments: the CSV (Windows-1252, ";") and a JSON with state, year, month,
weeklyHours, workDays, entryDate, exitDate. The target is recomputed from
python3-holidays: working weekdays of the month that are no holiday and on
which the employee is employed, times the daily hours (weekly hours over the
working days, cut to four places), rounded half up to cents. The package
predates Berlin's 8 May 2025, which is added here. Prints what differs; exit
code 0 when the file reads and its target agrees.
"""
import calendar
import csv
import datetime
import json
import sys
from decimal import ROUND_DOWN, ROUND_HALF_UP, Decimal

import holidays

with open(sys.argv[2], encoding="utf-8") as f:
    case = json.load(f)
with open(sys.argv[1], newline="", encoding="cp1252") as f:
    rows = list(csv.reader(f, delimiter=";"))

problems = []
if rows[0][:3] != ["Datum", "Tag", "Beginn"] or len(rows[0]) != 9:
    problems.append(f"Kopfzeile {rows[0]}")

year, month = case["year"], case["month"]
table = holidays.Germany(prov=case["state"], years=year)
if case["state"] == "BE" and year == 2025:
    table[datetime.date(2025, 5, 8)] = "Tag der Befreiung"
entry = datetime.date.fromisoformat(case["entryDate"]) if case["entryDate"] else None
exit_ = datetime.date.fromisoformat(case["exitDate"]) if case["exitDate"] else None
days = 0
for d in range(1, calendar.monthrange(year, month)[1] + 1):
    day = datetime.date(year, month, d)
    if day.isoweekday() not in case["workDays"] or day in table:
        continue
    if (entry and day < entry) or (exit_ and day > exit_):
        continue
    days += 1
daily = (Decimal(case["weeklyHours"]) / len(case["workDays"])).quantize(
    Decimal("0.0001"), rounding=ROUND_DOWN)
soll = (days * daily).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)

totals = {r[0]: r[5] for r in rows if r and r[0] in ("Soll", "Geleistet", "Saldo")}
written = Decimal(totals.get("Soll", "").replace(".", "").replace(",", "."))
if written != soll:
    problems.append(f"Soll {written} statt {soll}")
day_rows = [r for r in rows[1:] if r and r[0][:2].isdigit()]
if len({r[0] for r in day_rows}) != calendar.monthrange(year, month)[1]:
    problems.append("nicht jeder Tag des Monats hat eine Zeile")
worked = sum((Decimal(r[5].replace(".", "").replace(",", ".")) for r in day_rows if r[5]),
             Decimal(0))
if worked != Decimal(totals["Geleistet"].replace(".", "").replace(",", ".")):
    problems.append(f"Stunden {worked} ergeben nicht Geleistet {totals['Geleistet']}")
for r in day_rows:
    if r[7][:1] in "=+-@" and r[7]:
        problems.append(f"Tätigkeit als Formel: {r[7]}")
print("\n".join(problems))
sys.exit(1 if problems else 0)
