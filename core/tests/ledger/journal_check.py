"""Checks the journal chains the tests wrote, independently of our code:
recomputes every batch's hash from its stored map (JSON with sorted keys and
no whitespace, SHA-256), follows the chain of hashes, numbers and days, and
reads the journal CSV files as a spreadsheet would (Windows-1252, ';').

usage: journal_check.py FOLDER   (prints one JSON object: file name -> result)
"""
import csv
import datetime
import hashlib
import io
import json
import os
import sys


def canonical(batch):
    content = {k: v for k, v in batch.items() if k != "hash"}
    return json.dumps(content, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def day(text):
    return datetime.date.fromisoformat(text)


def check_chain(path):
    with open(path, encoding="utf-8") as f:
        batches = json.load(f)
    problems = []
    previous = None
    for i, b in enumerate(sorted(batches, key=lambda m: m["to"])):
        digest = hashlib.sha256(canonical(b).encode("utf-8")).hexdigest()
        if digest != b["hash"]:
            problems.append(f"{i}: hash")
        if previous is None:
            if b["firstNumber"] != 1 or b["previousHash"] != "":
                problems.append(f"{i}: start")
        else:
            if b["previousHash"] != previous["hash"]:
                problems.append(f"{i}: previousHash")
            if b["firstNumber"] != previous["firstNumber"] + len(previous["entries"]):
                problems.append(f"{i}: firstNumber")
            if day(b["from"]) != day(previous["to"]) + datetime.timedelta(days=1):
                problems.append(f"{i}: days")
        for k, e in enumerate(b["entries"]):
            if e["nr"] != b["firstNumber"] + k:
                problems.append(f"{i}: nr {e['nr']}")
            if not day(b["from"]) <= day(e["date"]) <= day(b["to"]):
                problems.append(f"{i}: date {e['nr']}")
        previous = b
    return {"problems": problems, "batches": len(batches)}


def check_csv(path):
    with open(path, "rb") as f:
        data = f.read()
    problems = []
    if not data.endswith(b"\r\n"):
        problems.append("no CR LF at the end")
    rows = list(csv.reader(io.StringIO(data.decode("cp1252"), newline=""), delimiter=";"))
    header = rows[0]
    if len(header) != 11 or header[0] != "Buchungsnr." or header[10] != "Prüfsumme Stapel":
        problems.append("header")
    for row in rows[1:]:
        if len(row) != 11:
            problems.append(f"fields {row}")
        elif len(row[10]) != 64:
            problems.append(f"hash {row[0]}")
    return {"problems": problems, "rows": len(rows) - 1}


def main(folder):
    report = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.endswith(".json"):
            report[name] = check_chain(path)
        elif name.endswith(".csv"):
            report[name] = check_csv(path)
    json.dump(report, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
