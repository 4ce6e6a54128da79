# Reads D11 files as a client's program would, without our reader: every
# line 80 columns and ended by CR LF, Latin-1, statements of formula 91 up
# to the line whose calculation columns end with "=", column 23 "-" for a
# negative statement. Sums the statements per OZ field (columns 3-11) and
# compares them with the JSON file beside each D11 file. Exit code 1 on
# any difference.
import json
import sys
from decimal import Decimal


class Expr:
    def __init__(self, text):
        self.t = text.replace(",", ".")
        self.i = 0

    def skip(self):
        while self.i < len(self.t) and self.t[self.i] == " ":
            self.i += 1

    def peek(self):
        self.skip()
        return self.t[self.i] if self.i < len(self.t) else ""

    def sum(self):
        v = self.product()
        while self.peek() in ("+", "-"):
            op = self.t[self.i]
            self.i += 1
            r = self.product()
            v = v + r if op == "+" else v - r
        return v

    def product(self):
        v = self.unary()
        while self.peek() in ("*", "/"):
            op = self.t[self.i]
            self.i += 1
            r = self.unary()
            v = v * r if op == "*" else v / r
        return v

    def unary(self):
        if self.peek() == "-":
            self.i += 1
            return -self.unary()
        if self.peek() == "(":
            self.i += 1
            v = self.sum()
            if self.peek() != ")":
                raise ValueError("missing ) in " + self.t)
            self.i += 1
            return v
        j = self.i
        while self.i < len(self.t) and (self.t[self.i].isdigit() or self.t[self.i] == "."):
            self.i += 1
        if j == self.i:
            raise ValueError("number expected in " + self.t)
        return Decimal(self.t[j:self.i])

    def value(self):
        v = self.sum()
        if self.peek():
            raise ValueError("left over in " + self.t)
        return v


def sums(path):
    data = open(path, "rb").read()
    if not data.endswith(b"\r\n"):
        raise ValueError("no CR LF after the last line")
    out, counts, open_ = {}, {}, None
    for n, raw in enumerate(data[:-2].split(b"\r\n"), 1):
        line = raw.decode("latin-1")
        if len(line) != 80:
            raise ValueError(f"line {n} has {len(line)} columns")
        if line[0:2] != "11" or line[12] == "*":
            continue
        if line[29:31] != "91":
            raise ValueError(f"line {n}: formula number {line[29:31]!r}")
        if open_ is None:
            open_ = {"oz": line[2:11], "minus": line[22] == "-", "text": ""}
        open_["text"] += " " + line[31:69].strip()
        if open_["text"].endswith("="):
            v = Expr(open_["text"].strip()[:-1]).value()
            oz = open_["oz"]
            out[oz] = out.get(oz, Decimal(0)) + (-v if open_["minus"] else v)
            counts[oz] = counts.get(oz, 0) + 1
            open_ = None
    if open_ is not None:
        raise ValueError("statement without =")
    return out, counts


failed = False
for path in sys.argv[1:]:
    expected = json.load(open(path[: -len(".d11")] + ".json"))
    got, counts = sums(path)
    for oz in sorted(set(expected) | set(got)):
        want = Decimal(str(expected.get(oz, 0)))
        have = got.get(oz, Decimal(0))
        if abs(want - have) > Decimal("0.0005") * max(counts.get(oz, 1), 1):
            print(f"{path}: OZ {oz}: expected {want}, read {have}")
            failed = True
sys.exit(1 if failed else 0)
