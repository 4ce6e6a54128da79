#!/usr/bin/python3
"""Writes the time sheets of the staff screen tests as other programs would:
the workbook through openpyxl, the PDF time records as plain text PDFs (the
password-protected one through qpdf). Run it in this folder."""
import datetime
import subprocess

import openpyxl


def workbook():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Mai"
    ws.append(["Stundenzettel Mai 2026"])
    ws.append([])
    ws.append(["Datum", "Beginn", "Ende", "Pause", "Mitarbeiter", "Baustelle", "Tätigkeit"])
    rows = [
        (datetime.date(2026, 5, 4), datetime.time(7, 0), datetime.time(15, 30), 30, "Jana Köhler", "Neubau Kita", "Schalung"),
        (datetime.date(2026, 5, 5), datetime.time(7, 0), datetime.time(15, 30), 30, "Tom Abel", "P-2026-01", "Bewehrung"),
        (datetime.date(2026, 5, 6), datetime.time(22, 0), datetime.time(6, 0), 30, "tom", "", "Nachtschicht"),
    ]
    for r in rows:
        ws.append(list(r))
    for cell in ws["A"][3:]:
        cell.number_format = "DD.MM.YYYY"
    wb.save("zeiten-mai.xlsx")


def pdf(name, pages):
    """A PDF with one text line per entry, Helvetica, uncompressed."""
    objects = []
    kids = []
    fontId = 3
    objects.append(None)  # 1 catalog
    objects.append(None)  # 2 pages
    objects.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    for lines in pages:
        content = b"BT /F1 11 Tf 50 780 Td 14 TL\n"
        for line in lines:
            content += b"(" + line.encode("cp1252") + b") Tj T*\n"
        content += b"ET\n"
        objects.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream")
        contentId = len(objects)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (contentId, fontId))
        kids.append(len(objects))
    objects[0] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] /Count %d >>" % len(kids)
    out = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    open(name, "wb").write(out)


def record():
    pages = []
    day = datetime.date(2026, 5, 4)
    for page in range(8):
        lines = ["Arbeitszeitnachweis Mai 2026 - Jana Köhler", "Seite %d" % (page + 1)]
        lines.append("%s  07:00  15:30  30  Rohbau" % day.strftime("%d.%m.%Y"))
        day += datetime.timedelta(days=1)
        pages.append(lines)
    pdf("nachweis-8-seiten.pdf", pages)
    pdf("nachweis-kurz.pdf", [["Arbeitszeitnachweis", "04.05.2026  07:00  16:00  60  Schalung",
                               "05.05.2026  6,5  Aufmaß"]])
    subprocess.run(["qpdf", "--encrypt", "geheim", "geheim", "256", "--", "nachweis-kurz.pdf",
                    "nachweis-kennwort.pdf"], check=True)


workbook()
record()
