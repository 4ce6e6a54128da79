"""Reads GAEB bids (X84) with Python's ElementTree and adds their figures up
again on its own: every Totals against the items and categories below it.

usage: bid_totals_check.py BID...
prints one JSON object per bid: its header, the figures it carries that the
program cannot have computed ("problems") and each category's Totals.
"""
import json
import sys
import xml.etree.ElementTree as ET
from decimal import Decimal, ROUND_HALF_UP

CENT = Decimal("0.01")


def local(tag):
    return tag.split("}")[-1]


def kid(e, name):
    return next((c for c in e if local(c.tag) == name), None)


def amount(e, name):
    c = kid(e, name)
    return None if c is None else Decimal(c.text.strip())


def percent_of(value, rate):
    return (value * rate / 100).quantize(CENT, rounding=ROUND_HALF_UP)


def check(path):
    root = ET.parse(path).getroot()
    problems, categories = [], []
    info = kid(root, "GAEBInfo")
    header = {} if info is None else {local(c.tag): (c.text or "") for c in info}

    for e in root.iter():
        name = local(e.tag)
        if name.startswith("UPComp") or name == "TotalNetUpComp":
            problems.append("component %s" % name)
        if name == "Item" and kid(e, "UP") is None and kid(e, "IT") is not None:
            problems.append("IT without UP in item %s" % e.get("RNoPart"))
        # The bid prices no surcharge: any figure of one is the tender's.
        if name == "MarkupItem":
            for figure in ("ITMarkup", "Markup", "IT"):
                if kid(e, figure) is not None:
                    problems.append("%s in markup item %s" % (figure, e.get("RNoPart")))

    def settle(totals, total, where):
        if amount(totals, "Total") != total:
            problems.append("%s: Total %s, items give %s" % (where, amount(totals, "Total"), total))
        net = total
        if amount(totals, "DiscountPcnt") is not None:
            net -= percent_of(total, amount(totals, "DiscountPcnt"))
        if amount(totals, "DiscountAmt") is not None:
            net -= amount(totals, "DiscountAmt")
        for n in ("TotAfterDisc", "TotalNet"):
            if amount(totals, n) not in (None, net):
                problems.append("%s: %s %s, not %s" % (where, n, amount(totals, n), net))
        rate = amount(totals, "VAT")
        if kid(totals, "VATPart") is not None:
            problems.append("%s: VATPart" % where)
        vat, gross = amount(totals, "VATAmount"), amount(totals, "TotalGross")
        if (vat is not None or gross is not None) and rate is None:
            problems.append("%s: VAT or gross without a rate" % where)
        elif rate is not None:
            v = percent_of(net, rate)
            if vat not in (None, v):
                problems.append("%s: VATAmount %s, not %s" % (where, vat, v))
            if gross not in (None, net + v):
                problems.append("%s: TotalGross %s, not %s" % (where, gross, net + v))
        return net

    def body_total(body, path):
        total = Decimal(0)
        for c in body:
            if local(c.tag) == "BoQCtgy":
                total += category(c, path + [c.get("RNoPart") or ""])
            elif local(c.tag) == "Itemlist":
                for i in c:
                    if local(i.tag) == "Item" and amount(i, "IT") is not None:
                        total += amount(i, "IT")
        return total

    def category(c, path):
        body = kid(c, "BoQBody")
        total = body_total(body, path) if body is not None else Decimal(0)
        totals = kid(c, "Totals")
        if totals is None:
            return total
        where = ".".join(path)
        categories.append({"oz": where, "totals": {local(t.tag): (t.text or "").strip()
                                                    for t in totals if len(t) == 0}})
        return settle(totals, total, where)

    boq = root.find("{*}Award/{*}BoQ")
    grand = body_total(kid(boq, "BoQBody"), [])
    totals = boq.find("{*}BoQInfo/{*}Totals")
    bill = None
    if totals is not None:
        settle(totals, grand, "BoQ")
        bill = {local(t.tag): (t.text or "").strip() for t in totals if len(t) == 0}
    return {"file": path, "header": header, "problems": problems,
            "categories": categories, "bill": bill}


for p in sys.argv[1:]:
    print(json.dumps(check(p), ensure_ascii=False))
