# Independent oracle for the measurement formulas: random well-formed
# formulas in German notation, each valued with Python's decimal module
# (every quotient exact when finite, else cut after 10 places; the result
# rounded half up to 3 places). Prints one line per case: formula TAB value.
import random
import sys
from decimal import Decimal, ROUND_DOWN, ROUND_HALF_UP, getcontext
from fractions import Fraction

getcontext().prec = 5000


def quotient(a, b):
    q = Fraction(a) / Fraction(b)
    d = q.denominator
    for p in (2, 5):
        while d % p == 0:
            d //= p
    if d == 1:
        return Decimal(q.numerator) / Decimal(q.denominator)
    return (Decimal(q.numerator) / Decimal(q.denominator)).quantize(
        Decimal(1).scaleb(-10), rounding=ROUND_DOWN)


def number(rnd):
    whole = rnd.choice([0, 1, 2, 7, 12, 250, 1234, 98765, 1000000])
    if rnd.random() < 0.3:
        whole = rnd.randint(0, 10**rnd.randint(1, 9))
    places = rnd.choice([0, 0, 1, 2, 3, 5])
    frac = rnd.randint(0, 10**places - 1) if places else 0
    value = Decimal(whole) + (Decimal(frac).scaleb(-places) if places else 0)
    ftext = str(frac).rjust(places, "0") if places else ""
    style = rnd.randint(0, 3)
    if style == 0 or (places == 0 and style != 3):
        # German: grouped thousands, comma before the decimals; points
        # group only where a comma follows
        grouped = places and rnd.random() < 0.5
        w = f"{whole:,}".replace(",", ".") if grouped else str(whole)
        text = w + ("," + ftext if places else "")
    elif style == 1:
        text = str(whole) + "." + ftext  # a point alone is the decimal point
    elif style == 2:
        text = ("" if whole == 0 and rnd.random() < 0.5 else str(whole)) + "," + ftext
    else:
        text = str(whole) + ","  # trailing comma
        value = Decimal(whole)
    return text, value


def expr(rnd, depth):
    if depth <= 0 or rnd.random() < 0.3:
        text, value = number(rnd)
        if rnd.random() < 0.15:
            return "-" + text, -value
        return text, value
    kind = rnd.randint(0, 5)
    if kind == 0:
        t, v = expr(rnd, depth - 1)
        return "(" + t + ")", v
    if kind == 1:
        t, v = expr(rnd, depth - 1)
        return "-(" + t + ")", -v
    lt, lv = expr(rnd, depth - 1)
    rt, rv = expr(rnd, depth - 1)
    op = rnd.choice(["+", "-", "*", "x", "×", "/", ":"])
    blank = rnd.choice(["", " ", "  "])
    # Operands are parenthesised, so the tree decides the order.
    text = "(" + lt + ")" + blank + op + blank + "(" + rt + ")"
    if op == "+":
        return text, lv + rv
    if op == "-":
        return text, lv - rv
    if op in "*x×":
        return text, lv * rv
    if rv == 0:
        raise ZeroDivisionError
    return text, quotient(lv, rv)


rnd = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 20260123)
count = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
out = []
while len(out) < count:
    try:
        text, value = expr(rnd, rnd.randint(1, 5))
    except ZeroDivisionError:
        continue
    if len(text.replace(" ", "")) > 1000:
        continue
    r = value.quantize(Decimal("0.001"), rounding=ROUND_HALF_UP)
    if r == 0:
        r = abs(r)
    s = format(r.normalize(), "f")
    out.append(text + "\t" + ("0" if s in ("-0", "0") else s))
sys.stdout.reconfigure(encoding="utf-8")
print("\n".join(out))
