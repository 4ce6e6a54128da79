"""Reads the files our writers produce with independent readers and prints
what they saw as JSON, so the C++ tests can compare it.

usage: model_files_check.py zip|xlsx|eml|vcf PATH
"""
import json
import sys


def check_zip(path):
    import zipfile
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        entries = [{"name": i.filename, "size": i.file_size, "utf8": bool(i.flag_bits & 0x800),
                    "data": z.read(i).decode("utf-8", "replace")} for i in z.infolist()]
    return {"bad": bad, "entries": entries}


def check_xlsx(path):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    sheets = []
    for ws in wb.worksheets:
        rows = []
        for row in ws.iter_rows():
            rows.append([{"ref": c.coordinate, "value": c.value, "bold": bool(c.font and c.font.b)}
                         for c in row if c.value is not None])
        sheets.append({"title": ws.title, "rows": rows})
    return {"sheets": sheets}


def check_eml(path):
    from email import policy
    from email.parser import BytesParser
    with open(path, "rb") as f:
        msg = BytesParser(policy=policy.default).parse(f)
    defects = []
    parts = []
    for part in msg.walk():
        defects += [type(d).__name__ for d in part.defects]
        for name, value in part.items():
            defects += [type(d).__name__ for d in getattr(value, "defects", [])]
        if part.is_multipart():
            parts.append({"type": part.get_content_type()})
            continue
        content = part.get_content()
        parts.append({
            "type": part.get_content_type(),
            "filename": part.get_filename(),
            "disposition": part.get_content_disposition(),
            "cid": part.get("Content-ID"),
            "text": content if isinstance(content, str) else None,
            "size": len(content) if isinstance(content, (bytes, str)) else None,
        })

    def addrs(h):
        v = msg.get(h)
        if v is None:
            return None
        return [{"name": a.display_name, "addr": a.addr_spec} for a in v.addresses]

    return {
        "defects": defects,
        "from": addrs("From"),
        "to": addrs("To"),
        "cc": addrs("Cc"),
        "subject": msg.get("Subject"),
        "unsent": msg.get("X-Unsent"),
        "date": str(msg.get("Date")) if msg.get("Date") else None,
        "parts": parts,
    }


def check_vcf(path):
    import vobject
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8")
    # Each physical line as a reader sees it before unfolding.
    lines = raw.split(b"\r\n")
    longest = max(len(line) for line in lines)
    broken = 0
    for line in lines:
        try:
            line.decode("utf-8")
        except UnicodeDecodeError:
            broken += 1
    cards = []
    for card in vobject.readComponents(text):
        c = {}
        for child in card.getChildren():
            v = child.value
            if child.name == "N":
                v = [v.family, v.given, v.additional, v.prefix, v.suffix]
            elif child.name == "ADR":
                v = [v.box, v.extended, v.street, v.city, v.region, v.code, v.country]
            elif not isinstance(v, (str, list)):
                v = str(v)
            c.setdefault(child.name, []).append(v)
        cards.append(c)
    return {"cards": cards, "longestLine": longest, "brokenLines": broken}


def main():
    kind, path = sys.argv[1], sys.argv[2]
    result = {"zip": check_zip, "xlsx": check_xlsx, "eml": check_eml, "vcf": check_vcf}[kind](path)
    print(json.dumps(result, ensure_ascii=False, default=str))


if __name__ == "__main__":
    main()
