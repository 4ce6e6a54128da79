"""Opens envelopes and sealed files written by the sync tests with nothing
but Python's cryptography package and the published labels.

outside_check.py FOLDER [--envelopes STORE...] [--sealed CASE...] [--markers]
--markers: every text of markers.json is in server-plain.json, none in
server-e2e.json."""
import base64
import hashlib
import hmac
import json
import os
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

folder = sys.argv[1]
given = {}  # option -> its names
current = None
for arg in sys.argv[2:]:
    if arg.startswith("--"):
        current = given.setdefault(arg, [])
    else:
        current.append(arg)


def load(name):
    with open(os.path.join(folder, name), encoding="utf-8") as f:
        return json.load(f)


def hkdf(ikm, salt, info):
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=salt, info=info).derive(ikm)


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def check_envelopes(stores):
    fk = load("firm-key.json")
    key = base64.b64decode(fk["key"])
    content_key = hkdf(key, fk["salt"].encode(), fk["contentInfo"].encode())
    nonce_key = hkdf(key, fk["salt"].encode(), fk["nonceInfo"].encode())

    def open_sealed_text(aad, text):
        raw = base64.b64decode(text)
        plain = AESGCM(content_key).decrypt(raw[:12], raw[12:], aad.encode())
        expected = hmac.new(nonce_key, aad.encode() + b"\0" + plain, hashlib.sha256).digest()[:12]
        assert raw[:12] == expected, "nonce is not derived from place and content"
        return json.loads(plain.decode("utf-8"))

    second = fk["secondFormat"]
    doc_readable = ("id", "type", "number", "date", "finalizedAt", "cancelsId", "sourceDocId",
                    "status", "cancelledById")

    for store in stores:
        e = load("envelope-%s.json" % store)
        env, plain = e["envelope"], e["plain"]
        k = e["entity"] + "/" + e["id"]
        assert env["_e2e"] == 2
        # "v" binds every readable entry and the other sealed parts to the version.
        if store == "documents":
            readable = {f: env.get(f) for f in doc_readable}
        elif k == "settings/company":
            readable = {f: env[f] for f in ("numberFormats", "nextNumbers") if f in env}
        else:
            readable = {}
        bound = json.dumps([readable, env["c"], env.get("m")], separators=(",", ":"),
                           ensure_ascii=False, sort_keys=True)
        version = open_sealed_text(second + k + fk["versionSeparator"] + bound, env["v"])
        assert isinstance(version["n"], int) and version["n"] >= 1, version
        assert isinstance(version["d"], str), version
        if store == "documents":
            fixed = [env[f] for f in ("id", "type", "date", "cancelsId", "sourceDocId")]
            opened = open_sealed_text(second + k + fk["separator"] + compact(fixed), env["c"])
            opened.update(open_sealed_text(second + k + fk["mutableSuffix"], env["m"]))
            opened.update(readable)
            opened = {f: v for f, v in opened.items() if f in plain or v is not None}
        else:
            opened = open_sealed_text(second + k, env["c"])
            opened.update(readable)
        assert opened == plain, (store, opened, plain)


def check_sealed(cases):
    ident = load("identity.json")
    secret = json.loads(ident["secret"])
    own_x = base64.b64decode(secret["x"])
    own_pub = X25519PrivateKey.from_private_bytes(own_x).public_key().public_bytes(
        Encoding.Raw, PublicFormat.Raw)
    magic = b"KORVANE-VERSIEGELT-1\n"

    def safety_number(e, x):
        k = e + x
        d = b"\0\0" + ident["safetyLabel"].encode() + k
        for _ in range(5200):
            d = hashlib.sha512(d + k).digest()
        return " ".join("%05d" % (int.from_bytes(d[5 * i:5 * i + 5], "big") % 100000)
                        for i in range(6))

    for case in cases:
        data = open(os.path.join(folder, "sealed-%s.bin" % case), "rb").read()
        want = load("sealed-%s.json" % case)
        assert data[:21] == magic
        h = int.from_bytes(data[21:25], "big")
        header = json.loads(data[25:25 + h].decode("utf-8"))
        sender_e = base64.b64decode(header["sender"]["e"])
        sender_x = base64.b64decode(header["sender"]["x"])
        Ed25519PublicKey.from_public_bytes(sender_e).verify(data[-64:], data[:-64])
        fp = base64.b64encode(hashlib.sha256(own_pub).digest()[:8]).decode()
        entry = [r for r in header["recipients"] if r["fp"] == fp][0]
        eph = base64.b64decode(entry["eph"])
        shared = X25519PrivateKey.from_private_bytes(own_x).exchange(
            X25519PublicKey.from_public_bytes(eph))
        wrap = hkdf(shared, eph + own_pub, ident["wrapInfo"].encode())
        file_key = AESGCM(wrap).decrypt(base64.b64decode(entry["nonce"]),
                                        base64.b64decode(entry["key"]), magic)
        plain = AESGCM(file_key).decrypt(base64.b64decode(header["nonce"]), data[25 + h:-64],
                                         data[:25 + h])
        n = int.from_bytes(plain[:2], "big")
        assert plain[2:2 + n].decode("utf-8") == want["name"], case
        assert plain[2 + n:] == base64.b64decode(want["content"]), case
        assert safety_number(sender_e, sender_x) == want["safetyNumber"], case


def check_markers():
    markers = load("markers.json")
    with open(os.path.join(folder, "server-plain.json"), encoding="utf-8") as f:
        plain = f.read()
    with open(os.path.join(folder, "server-e2e.json"), encoding="utf-8") as f:
        sealed = f.read()
    assert markers, "no markers"
    for m in markers:
        assert m in plain, ("missing on the plain server", m)
        assert m not in sealed, ("readable on the encrypted server", m)


if "--envelopes" in given:
    check_envelopes(given["--envelopes"])
if "--sealed" in given:
    check_sealed(given["--sealed"])
if "--markers" in given:
    check_markers()
print("ok")
