#!/usr/bin/env python3
"""Recomputes a result report file on its own and compares it with the P&L.

The file holds "bwa" and "guv" as [label, amount, total] lists, "accounts"
as [account, label, amount, group label] and "profitAndLoss" as [position,
amount], amounts as decimal texts. Every total is added up again from the
plain rows, every group again from its accounts, and the P&L from the ledger
must match the report's own P&L rows (the stock change aside: the records
know no work in progress). Prints what differs; exit code 1 when anything does.
"""
import json
import sys
from collections import defaultdict
from decimal import Decimal

COSTS = ["Personalkosten", "Raumkosten", "Versicherungen, Beiträge, Abgaben", "Fahrzeugkosten",
         "Werbe- und Reisekosten", "Reparatur und Instandhaltung", "Abschreibungen",
         "Sonstige Kosten"]
OTHER_COSTS = COSTS[1:6] + ["Sonstige Kosten"]


def main(path):
    data = json.load(open(path, encoding="utf-8"))
    errors = []

    def expect(what, got, want):
        if got != want:
            errors.append(f"{what}: {got} statt {want}")

    bwa = {label: Decimal(amount) for label, amount, total in data["bwa"]}
    plain = {label for label, amount, total in data["bwa"] if not total}
    g = lambda label: bwa.get(label, Decimal(0))

    expect("Gesamtleistung", g("Gesamtleistung"), g("Umsatzerlöse"))
    expect("Rohertrag", g("Rohertrag"),
           g("Gesamtleistung") - g("Material-/Wareneinkauf und Fremdleistungen"))
    expect("Betrieblicher Rohertrag", g("Betrieblicher Rohertrag"),
           g("Rohertrag") + g("Sonstige betriebliche Erlöse"))
    expect("Gesamtkosten", g("Gesamtkosten"), sum((g(c) for c in COSTS), Decimal(0)))
    expect("Betriebsergebnis", g("Betriebsergebnis"),
           g("Betrieblicher Rohertrag") - g("Gesamtkosten"))
    expect("Ergebnis vor Steuern", g("Ergebnis vor Steuern"),
           g("Betriebsergebnis") - g("Zinsen und ähnliche Aufwendungen"))
    expect("Vorläufiges Ergebnis", g("Vorläufiges Ergebnis"),
           g("Ergebnis vor Steuern") - g("Steuern vom Einkommen und vom Ertrag"))

    by_group = defaultdict(Decimal)
    for account, label, amount, group in data["accounts"]:
        by_group[group] += Decimal(amount)
    for label in plain:
        expect("Konten der Gruppe " + label, by_group.get(label, Decimal(0)), g(label))
    for group in by_group:
        if group not in plain:
            errors.append("Gruppe ohne BWA-Zeile: " + group)

    guv = {label: Decimal(amount) for label, amount, total in data["guv"]}
    expect("GuV Umsatzerlöse", guv["1. Umsatzerlöse"], g("Umsatzerlöse"))
    expect("GuV sonstige Aufwendungen", guv["8. Sonstige betriebliche Aufwendungen"],
           sum((g(c) for c in OTHER_COSTS), Decimal(0)))
    # The ledger's P&L carries expenses as negative amounts.
    ledger = {position: Decimal(amount) for position, amount in data["profitAndLoss"]}
    for position, amount in guv.items():
        if position.startswith("15."):
            continue
        key = "17. Jahresüberschuss/Jahresfehlbetrag" if position.startswith("17.") else position
        sign = -1 if position.split(".")[0] in ("5", "6", "7", "8", "13", "14") else 1
        expect("GuV aus dem Hauptbuch " + key, ledger.get(key, Decimal(0)), sign * amount)
    for position, amount in ledger.items():
        if position.startswith("2. ") or position.startswith("Nicht zugeordnet"):
            expect("GuV aus dem Hauptbuch " + position, amount, Decimal(0))

    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
