#!/usr/bin/env python3
"""Reads a DATEV EXTF file with Python's csv module, the outside oracle of
the account list reader: prints a JSON object with the data category and,
for "Kontenbeschriftungen", the [account, label] of every data line (the
first two lines are the EXTF header and the column names)."""
import csv
import io
import json
import sys

raw = open(sys.argv[1], "rb").read()
if raw.startswith(b"\xef\xbb\xbf"):
    raw = raw[3:]
try:
    text = raw.decode("utf-8")
except UnicodeDecodeError:
    text = raw.decode("latin-1")
rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=";"))
category = int(rows[0][2])
accounts = [[r[0], r[1]] for r in rows[2:] if any(f.strip() for f in r)] if category == 20 else []
print(json.dumps({"category": category, "accounts": accounts}, ensure_ascii=False))
