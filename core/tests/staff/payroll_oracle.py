"""Reads the payroll workbook with openpyxl, as the payroll office would.

Checks the two sheets, the header texts and that every figure is stored as
a number, not as text. Prints what is wrong; exit code 0 when nothing is.
"""
import sys

import openpyxl

HEADER = ["Pers.-Nr.", "Name", "Beschäftigung", "Eintritt/Austritt", "Arbeitstage", "Soll (h)",
          "Geleistet (h)", "Angerechnet (h)", "Saldo Monat (h)", "Saldo Jahr (h)", "Urlaub (Tage)",
          "Krank (Tage)", "Sonstige Abwesenheit (Tage)", "Resturlaub (Tage)", "Sonntag (h)",
          "Feiertag (h)", "Nacht 20-6 Uhr (h)", "Stundenlohn", "Zu bezahlende Stunden",
          "Brutto aus Stunden", "Hinweise"]

book = openpyxl.load_workbook(sys.argv[1])
problems = []
if book.sheetnames != ["Lohnmeldung", "Abwesenheiten"]:
    problems.append(f"Blätter {book.sheetnames}")
rows = list(book["Lohnmeldung"].iter_rows(values_only=True))
if list(rows[0]) != HEADER:
    problems.append(f"Kopfzeile {rows[0]}")
for row in rows[1:]:
    for col in range(4, 20):
        value = row[col]
        if value is not None and not isinstance(value, (int, float)):
            problems.append(f"{row[1]}: {HEADER[col]} ist keine Zahl: {value!r}")
    if not isinstance(row[1], str):
        problems.append(f"Name ist kein Text: {row[1]!r}")
absences = list(book["Abwesenheiten"].iter_rows(values_only=True))
if list(absences[0]) != ["Pers.-Nr.", "Name", "Art", "Von", "Bis", "Arbeitstage", "Bemerkung"]:
    problems.append(f"Kopfzeile Abwesenheiten {absences[0]}")
for row in absences[1:]:
    if not isinstance(row[5], (int, float)):
        problems.append(f"Arbeitstage ist keine Zahl: {row[5]!r}")
# One figure the payroll office pays from: hours times the hourly wage.
for row in rows[1:]:
    if row[17] is not None and abs(row[18] * row[17] - row[19]) > 0.005:
        problems.append(f"{row[1]}: {row[18]} h × {row[17]} ≠ {row[19]}")
print("\n".join(problems))
print(f"{len(rows) - 1} Zeilen, {len(absences) - 1} Abwesenheiten", file=sys.stderr)
sys.exit(1 if problems else 0)
