"""Checks statements.csv, which the corpus test wrote, from outside: every
MT940 file we read is read again by aqbanking-cli (SWIFT importer), every
camt file's booked entries are summed again here. Exits 1 on a difference."""
import csv
import decimal
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

table, corpora, work = sys.argv[1], sys.argv[2], sys.argv[3]


def local(tag):
    return tag.rsplit("}", 1)[-1]


def first(node, name):
    for e in node.iter():
        if e is not node and local(e.tag) == name:
            return e
    return None


def text(node):
    return "".join(node.itertext()).strip() if node is not None else ""


def camt_booked(path):
    """Count and sum of the booked entries of the file's statements and reports."""
    root = ET.parse(path).getroot()
    containers = [e for e in root.iter() if e is not root and local(e.tag) == "Stmt"]
    containers += [e for e in root.iter() if e is not root and local(e.tag) == "Rpt"]
    count, total = 0, decimal.Decimal(0)
    for c in containers:
        for entry in (e for e in c if local(e.tag) == "Ntry"):
            sts = next((e for e in entry if local(e.tag) == "Sts"), None)
            status = text(first(sts, "Cd")) if sts is not None and first(sts, "Cd") is not None else text(sts)
            if status in ("PDNG", "INFO"):
                continue
            amount = decimal.Decimal(text(first(entry, "Amt")))
            credit = text(first(entry, "CdtDbtInd")) == "CRDT"
            count += 1
            total += amount if credit else -amount
    return count, total


def aqbanking(path):
    """Count and sum of aqbanking's reading, or None when it cannot read the file."""
    ctx = os.path.join(work, "statement.ctx")
    if os.path.exists(ctx):
        os.remove(ctx)
    cfg = os.path.join(work, "aqbanking")
    run = subprocess.run(
        ["aqbanking-cli", "-D", cfg, "import", "--importer=swift", "--profile=SWIFT-MT940",
         "-f", path, "-c", ctx], stdin=subprocess.DEVNULL, capture_output=True)
    if run.returncode != 0:
        return None
    listed = subprocess.run(
        ["aqbanking-cli", "-D", cfg, "listtrans", "-c", ctx, "-T", "$(valueAsString)"],
        stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True)
    values = [decimal.Decimal(l.split()[0].replace(",", ".")) for l in listed.stdout.splitlines() if l.strip()]
    return len(values), sum(values, decimal.Decimal(0))


problems, compared, unreadable = [], {"mt940": 0, "camt": 0}, []
with open(table, newline="", encoding="utf-8") as f:
    rows = list(csv.DictReader(f, delimiter=";"))
assert rows and list(rows[0].keys()) == ["file", "reader", "result", "count", "sum"], rows[:1]
for row in rows:
    if row["result"] != "ok":
        assert row["result"].startswith("error: "), row
        continue
    ours = (int(row["count"]), decimal.Decimal(row["sum"]))
    path = os.path.join(corpora, row["file"])
    if row["reader"] == "mt940":
        theirs = aqbanking(path)
        if theirs is None:
            unreadable.append(row["file"])
            continue
    elif row["reader"] == "camt":
        theirs = camt_booked(path)
    else:
        continue
    compared[row["reader"]] += 1
    if theirs != ours:
        problems.append(f"{row['file']}: we read {ours}, the check {theirs}")

print(f"compared {compared}; aqbanking cannot read {len(unreadable)}: {', '.join(unreadable)}")
for p in problems:
    print(p)
if compared["mt940"] < 20 or compared["camt"] < 10:
    print("too few files compared")
    sys.exit(1)
sys.exit(1 if problems else 0)
