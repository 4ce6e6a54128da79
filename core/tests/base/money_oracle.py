# Independent oracle for rounding and German formatting: Python's decimal
# module with ROUND_HALF_UP. Prints one tab-separated line per case:
# input, round2, round4, fmtDe, fmtQtyDe(3), fmtQtyDe(0), fmtQty
import random
from decimal import Decimal, ROUND_HALF_UP, getcontext

getcontext().prec = 200


def fixed(d, places):
    q = Decimal(1).scaleb(-places)
    r = d.quantize(q, rounding=ROUND_HALF_UP)
    if r == 0:
        r = abs(r)
    return r


def german(d, places):
    r = fixed(d, places)
    s = f"{r:.{places}f}"
    neg = s.startswith("-")
    s = s.lstrip("-")
    ip, _, fp = s.partition(".")
    groups = f"{int(ip):,}".replace(",", ".")
    return ("-" if neg else "") + groups + ("," + fp if places > 0 else "")


def plain(d):
    s = f"{fixed(d, 4):.4f}".rstrip("0").rstrip(".")
    return "0" if s in ("", "-0") else s


def text(d):
    s = format(d.normalize(), "f")
    return "0" if s in ("-0", "0") else s


rnd = random.Random(20261231)
cases = ["0", "1.005", "-1.005", "0.125", "-0.005", "999.995", "-999.994", "2.345", "12.34565"]
for _ in range(3000):
    digits = rnd.randint(1, 16)
    scale = rnd.randint(0, 8)
    m = rnd.randint(0, 10**digits - 1)
    if rnd.random() < 0.3:
        m = m - m % 10 + 5  # many exact halves
    sign = -1 if rnd.random() < 0.4 else 1
    cases.append(text(Decimal(sign * m).scaleb(-scale)))
for c in cases:
    d = Decimal(c)
    print("\t".join([c, text(fixed(d, 2)), text(fixed(d, 4)), german(d, 2), german(d, 3),
                     german(d, 0), plain(d)]))
