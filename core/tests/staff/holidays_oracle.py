"""Compares our holiday tables with Debian's python3-holidays.

Reads the CSV the test wrote (state;date;name) and prints one line per date
on which the two disagree, beyond the known differences: the package counts
Easter and Whit Sunday in Brandenburg and Assumption Day in all of Bavaria
(we list no Sundays and no partial-state days), and it predates
Mecklenburg-Vorpommern's Women's Day (from 2023) and Berlin's day of
liberation in 2025. Exit code 0 when nothing else differs.
"""
import csv
import sys

import holidays

YEARS = range(2000, 2101)

ours = {}
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    for state, day, _name in csv.reader(f, delimiter=";"):
        ours.setdefault(state, set()).add(day)

known = {("BY", f"{y}-08-15") for y in YEARS}
known |= {("MV", f"{y}-03-08") for y in YEARS if y >= 2023}
known.add(("BE", "2025-05-08"))

problems = 0
for state in holidays.Germany.PROVINCES:
    theirs = set()
    for year in YEARS:
        for day, name in holidays.Germany(prov=state, years=year).items():
            if state == "BB" and name in ("Ostersonntag", "Pfingstsonntag"):
                continue
            theirs.add(day.isoformat())
    mine = ours.get(state, set())
    for day in sorted(mine ^ theirs):
        if (state, day) in known:
            continue
        print(f"{state};{day};{'nur bei uns' if day in mine else 'nur im Paket'}")
        problems += 1
print(f"{sum(len(v) for v in ours.values())} Feiertage verglichen", file=sys.stderr)
sys.exit(1 if problems else 0)
