#!/usr/bin/env python3
"""Recomputes a balance sheet from a journal with hledger, the outside oracle
of the statements: the balances of the year (its opening postings and
traffic when it has opening postings on 9000, else everything up to its
end), sorted to the sides by the position ranges of the chart, the year
result and the results of the earlier years that no opening posting carried.

Arguments: the journal, the chart ("SKR03" or "SKR04"), the year's first
day and the day after its last (ISO), the statements JSON of the test.
Prints "ok" or fails with what differs."""
import csv
import io
import json
import subprocess
import sys
from decimal import Decimal

journal, chart, start, end, statements = sys.argv[1:6]
skr04 = chart == "SKR04"

# Balance-sheet positions by number: (first, last, assets side).
POSITIONS = {
    "SKR03": [(1, 99, True), (100, 499, True), (500, 599, True), (3970, 3999, True),
              (7000, 7999, True), (1350, 1599, True), (1300, 1349, True), (1000, 1299, True),
              (980, 989, True), (800, 899, False), (1800, 1899, False), (900, 979, False),
              (600, 799, False), (1600, 1799, False), (990, 999, False)],
    "SKR04": [(0, 199, True), (200, 799, True), (800, 999, True), (1000, 1199, True),
              (1200, 1499, True), (1500, 1599, True), (1600, 1899, True), (1900, 1999, True),
              (2000, 2999, False), (3000, 3099, False), (3100, 3899, False),
              (3900, 3999, False)],
}["SKR04" if skr04 else "SKR03"]
# Revenue and expense accounts by number.
RESULTS = ([(4000, 4999), (5000, 6999), (7000, 7299), (7300, 7999)] if skr04 else
           [(2000, 2499), (2500, 2999), (3000, 3969), (4000, 4999), (8000, 8999)])
OPENING = {"9000", "9008", "9009"}


def balances(*period):
    """Account to balance; -E keeps the accounts whose postings net to zero."""
    out = subprocess.run(["hledger", "-f", journal, "bal", "-N", "-E", "-O", "csv", "--flat",
                          *period], check=True, capture_output=True, text=True).stdout
    rows = list(csv.reader(io.StringIO(out)))[1:]
    return {r[0]: Decimal(r[1].split()[0]) for r in rows if r and r[1].strip()}


def side(number):
    n = int(number)
    if 10000 <= n <= 69999:
        return True
    if 70000 <= n <= 99999:
        return False
    for first, last, assets in POSITIONS:
        if first <= n <= last:
            return assets
    return None


def is_result(number):
    n = int(number)
    return n < 10000 and any(first <= n <= last for first, last in RESULTS)


def total(b, accounts):
    return sum((v for k, v in b.items() if k in accounts), Decimal(0))


year = balances("-b", start, "-e", end)
opened = any(k in OPENING for k in year)
sheet = year if opened else balances("-e", end)
earlier = {} if opened else balances("-e", start)

assets = total(sheet, {k for k in sheet if k not in OPENING and side(k) is True})
liabilities = -total(sheet, {k for k in sheet if k not in OPENING and side(k) is False})
result = -total(year, {k for k in year if is_result(k)})
carried = -total(earlier, {k for k in earlier if is_result(k)})

s = json.load(open(statements, encoding="utf-8"))
lines = {line["position"]: Decimal(line["amount"]) for line in s["liabilities"]}
problems = []


def same(what, got, want):
    if Decimal(got) != want:
        problems.append("%s: %s, nachgerechnet %s" % (what, got, want))


same("assetTotal", s["assetTotal"], assets)
same("liabilityTotal", s["liabilityTotal"], liabilities + result + carried)
same("result", s["result"], result)
same("difference", s["difference"], assets - liabilities - result - carried)
same("Gewinnvortrag/Verlustvortrag", lines.get("Gewinnvortrag/Verlustvortrag", "0"), carried)
if opened and "Gewinnvortrag/Verlustvortrag" in lines:
    problems.append("Vortragszeile trotz Eröffnungsbuchungen")
if problems:
    sys.exit("\n".join(problems))
print("ok")
