#!/usr/bin/python3
"""A local SMTP peer for the mail tests, over aiosmtpd.

Prints "PORT <n>" once it listens on 127.0.0.1 (a free port). Every message
it accepts is written to <out>/<case>.received.eml with <case>.envelope.json
(mail_from, rcpt_tos) and <case>.parsed.json: what Python's email parser
(policy.default) reads from it, the headers' defects included.

  smtp_server.py --make-cert DIR      writes DIR/cert.pem and DIR/key.pem
  smtp_server.py --mode starttls|implicit|plain|silent --out DIR --case NAME
                 [--cert DIR] [--auth USER:PASSWORD] [--reject ADDRESS]
"""

import argparse
import asyncio
import logging
import warnings
import datetime
import email
import email.policy
import ipaddress
import json
import os
import shutil
import socket
import ssl
import sys
import tempfile


def make_cert(folder):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "korvane-test")])
    now = datetime.datetime.utcnow()
    cert = (
        x509.CertificateBuilder()
        .subject_name(name)
        .issuer_name(name)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(days=1))
        .not_valid_after(now + datetime.timedelta(days=30))
        .add_extension(x509.SubjectAlternativeName([
            x509.DNSName("localhost"),
            x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), critical=False)
        .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
        .sign(key, hashes.SHA256())
    )
    # Tests running side by side may make the same pair: each writes its own
    # folder and moves it into place whole, so nobody reads a half-written
    # pair or one test's certificate with another's key.
    parent = os.path.dirname(os.path.abspath(folder))
    os.makedirs(parent, exist_ok=True)
    staging = tempfile.mkdtemp(prefix=".cert-", dir=parent)
    with open(os.path.join(staging, "cert.pem"), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(os.path.join(staging, "key.pem"), "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM,
                                  serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    try:
        os.rename(staging, folder)
    except OSError:
        if not os.path.exists(os.path.join(folder, "key.pem")):
            raise
        shutil.rmtree(staging)


def parsed(data):
    msg = email.message_from_bytes(data, policy=email.policy.default)
    defects = []
    parts = []
    for part in msg.walk():
        defects += [type(d).__name__ for d in part.defects]
        for _, value in part.items():
            defects += [type(d).__name__ for d in getattr(value, "defects", [])]
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        parts.append({
            "type": part.get_content_type(),
            "filename": part.get_filename(),
            "cid": part.get("Content-ID"),
            "disposition": part.get_content_disposition(),
            "size": len(payload),
            "text": part.get_content() if part.get_content_maintype() == "text" else None,
        })
    header = lambda n: str(msg[n]) if msg[n] is not None else None
    addresses = lambda n: ([{"name": a.display_name, "addr": a.addr_spec}
                            for a in msg[n].addresses] if msg[n] is not None else [])
    return {"defects": defects, "from": header("From"), "to": header("To"),
            "cc": header("Cc"), "bcc": header("Bcc"), "subject": header("Subject"),
            "to_addresses": addresses("To"), "cc_addresses": addresses("Cc"),
            "date": header("Date"), "message_id": header("Message-ID"), "parts": parts}


class Handler:
    def __init__(self, out, case, reject):
        self.out, self.case, self.reject, self.count = out, case, reject, 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.reject:
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        name = self.case if self.count == 1 else "%s-%d" % (self.case, self.count)
        base = os.path.join(self.out, name)
        data = envelope.original_content
        with open(base + ".received.eml", "wb") as f:
            f.write(data)
        with open(base + ".envelope.json", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, f)
        with open(base + ".parsed.json", "w") as f:
            json.dump(parsed(data), f, ensure_ascii=False)
        return "250 Message accepted"


async def serve(args):
    from aiosmtpd.smtp import SMTP, AuthResult

    ctx = None
    if args.cert:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(os.path.join(args.cert, "cert.pem"), os.path.join(args.cert, "key.pem"))

    if args.mode == "silent":
        # Takes the connection and never greets.
        sock = socket.socket()
        sock.bind(("127.0.0.1", 0))
        sock.listen(5)
        print("PORT %d" % sock.getsockname()[1], flush=True)
        held = []
        loop = asyncio.get_running_loop()
        while True:
            conn, _ = await loop.sock_accept(sock)
            held.append(conn)

    handler = Handler(args.out, args.case, [a.lower() for a in args.reject])
    user, _, password = (args.auth or "").partition(":")

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (args.auth is not None and auth_data.login.decode() == user
              and auth_data.password.decode() == password)
        return AuthResult(success=ok, handled=False)

    def factory():
        return SMTP(handler, hostname="korvane-test",
                    tls_context=ctx if args.mode == "starttls" else None,
                    require_starttls=args.mode == "starttls",
                    authenticator=authenticator if args.auth else None,
                    auth_required=args.auth is not None,
                    auth_require_tls=args.mode != "plain")

    server = await asyncio.get_running_loop().create_server(
        factory, "127.0.0.1", 0, ssl=ctx if args.mode == "implicit" else None)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


def main():
    warnings.simplefilter("ignore")
    logging.disable(logging.WARNING)
    p = argparse.ArgumentParser()
    p.add_argument("--make-cert")
    p.add_argument("--mode", default="starttls")
    p.add_argument("--cert")
    p.add_argument("--out", default=".")
    p.add_argument("--case", default="mail")
    p.add_argument("--auth")
    p.add_argument("--reject", action="append", default=[])
    args = p.parse_args()
    if args.make_cert:
        make_cert(args.make_cert)
        return
    asyncio.run(serve(args))


if __name__ == "__main__":
    sys.exit(main())
