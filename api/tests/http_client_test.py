#!/usr/bin/env python3
"""The local API as another program sees it: Python's http.client against
api_test_server. Usage: http_client_test.py SERVER FOLDER OUTDIR"""

import http.client
import json
import os
import signal
import socket
import stat
import subprocess
import sys

TOKEN = "PyToken_0123456789abcdefghijklmn"
LIMIT = 64 * 1024 * 1024
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FEHLER:", what, flush=True)


def start(server, folder, token):
    proc = subprocess.Popen([server, folder, token], stdout=subprocess.PIPE, text=True)
    port = int(proc.stdout.readline().split()[1])
    info = proc.stdout.readline().split(" ", 1)[1].strip()
    return proc, port, info


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    check(proc.wait(timeout=60) == 0, "server ends cleanly on SIGTERM")


def no_cors(response, what):
    for name, _ in response.getheaders():
        check(not name.lower().startswith("access-control-"), what + ": no CORS header " + name)


def request(conn, method, path, body=None, headers=None, token=TOKEN):
    h = dict(headers or {})
    if token is not None:
        h.setdefault("Authorization", "Bearer " + token)
    conn.request(method, path, body=body, headers=h)
    r = conn.getresponse()
    data = r.read()
    no_cors(r, method + " " + path)
    return r, data


def fehler(data):
    return json.loads(data.decode("utf-8")).get("fehler")


def raw_exchange(port, head, body_chunks=()):
    """Sends the head and as much of the body as the server takes, then the answer."""
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(head)
    try:
        for chunk in body_chunks:
            s.sendall(chunk)
    except (BrokenPipeError, ConnectionResetError):
        pass
    s.shutdown(socket.SHUT_WR)
    answer = b""
    try:
        while True:
            part = s.recv(65536)
            if not part:
                break
            answer += part
    except ConnectionResetError:
        pass
    s.close()
    return answer


def status_of(answer):
    return int(answer.split(b" ", 2)[1]) if answer.startswith(b"HTTP/1.1 ") else None


def main():
    server, folder, outdir = sys.argv[1], sys.argv[2], sys.argv[3]
    proc, port, info = start(server, folder, TOKEN)
    try:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)

        # Tokens
        for header in [None, "bearer " + TOKEN, "Bearer  " + TOKEN, "Bearer " + TOKEN[:-1] + "x"]:
            r, data = request(conn, "GET", "/api/v1/status",
                              headers={} if header is None else {"Authorization": header},
                              token=None)
            check(r.status == 401, "401 for %r" % header)
            check(fehler(data) == "Schlüssel fehlt oder ist falsch (Authorization: Bearer …).",
                  "401 text")
        r, data = request(conn, "GET", "/api/v1/status")
        check(r.status == 200 and json.loads(data)["firma"] == "Muster Bau GmbH", "status 200")
        check(r.getheader("Content-Type") == "application/json; charset=utf-8", "content type")

        # Browsers
        for headers in [{"Host": "evil.example:%d" % port}, {"Origin": "http://localhost"}]:
            r, data = request(conn, "GET", "/api/v1/status", headers=headers)
            check(r.status == 403, "403 for %r" % headers)
            check(fehler(data) ==
                  "Zugriff nur für Programme auf diesem Rechner, nicht aus dem Browser.",
                  "403 text")

        # 404s
        for path, text in [
                ("/api/v2/status", "Unbekannter Pfad"),
                ("/API/v1/status", "Unbekannter Pfad"),
                ("/api/v1/status/", "Unbekannter Pfad oder Methode: GET /status/"),
                ("/api/v1", "Unbekannter Pfad oder Methode: GET /")]:
            r, data = request(conn, "GET", path)
            check(r.status == 404 and fehler(data) == text, "404 " + path)
        r, data = request(conn, "DELETE", "/api/v1/belege/doc-draft")
        check(r.status == 404 and
              fehler(data) == "Unbekannter Pfad oder Methode: DELETE /belege/doc-draft",
              "404 DELETE")

        # Bodies
        for body, text in [("", "JSON-Objekt erwartet"), ("[1]", "JSON-Objekt erwartet"),
                           ("[" * 100000, "JSON zu tief verschachtelt")]:
            r, data = request(conn, "POST", "/api/v1/kontakte", body=body)
            check(r.status == 400 and fehler(data) == text, "400 for %r" % body[:10])
        r, data = request(conn, "POST", "/api/v1/kontakte", body="{\"name\": ")
        check(r.status == 400 and fehler(data).startswith("JSON nicht lesbar"), "400 broken JSON")

        # 64 MiB exactly passes the limit (and is refused by the route, storing nothing)
        prefix = b'{"name": "", "pad": "'
        suffix = b'"}'
        exact = prefix + b"a" * (LIMIT - len(prefix) - len(suffix)) + suffix
        check(len(exact) == LIMIT, "exact size")
        r, data = request(conn, "POST", "/api/v1/kontakte", body=exact,
                          headers={"Content-Type": "application/json"})
        check(r.status == 400 and fehler(data) == "name fehlt", "64 MiB body passes: %d" % r.status)

        # 1,000 requests on one connection
        ok = 0
        for _ in range(1000):
            r, data = request(conn, "GET", "/api/v1/status")
            ok += r.status == 200
        check(ok == 1000, "1000 requests on one connection: %d" % ok)
        conn.close()

        # A declared body one byte over the limit: 413 before the body
        head = ("POST /api/v1/kontakte HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                "Authorization: Bearer %s\r\nContent-Length: %d\r\n\r\n"
                % (port, TOKEN, LIMIT + 1)).encode()
        answer = raw_exchange(port, head)
        check(status_of(answer) == 413 and "Anfrage zu groß".encode() in answer,
              "413 declared: %r" % answer[:60])

        # A chunked body past 64 MiB
        head = ("POST /api/v1/kontakte HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                "Authorization: Bearer %s\r\nTransfer-Encoding: chunked\r\n\r\n"
                % (port, TOKEN)).encode()
        mib = b"a" * (1024 * 1024)
        chunks = [b"100000\r\n" + mib + b"\r\n"] * 64 + [b"1\r\na\r\n0\r\n\r\n"]
        answer = raw_exchange(port, head, chunks)
        check(status_of(answer) == 413, "413 chunked: %r" % answer[:60])

        # Listening on the loopback only
        hexport = "%04X" % port
        for table, expected in [("/proc/net/tcp", ["0100007F:" + hexport]), ("/proc/net/tcp6", [])]:
            with open(table) as f:
                rows = [line.split() for line in f.readlines()[1:]]
            listening = [row[1] for row in rows if row[3] == "0A" and row[1].endswith(":" + hexport)]
            check(listening == expected, "%s: %r" % (table, listening))

        # The info file
        mode = stat.S_IMODE(os.stat(info).st_mode)
        check(mode == 0o600, "api.json mode %o" % mode)
        with open(info, encoding="utf-8") as f:
            written = json.load(f)
        check(list(written) == ["url", "token", "abschliessenErlaubt"], "api.json keys")
        check(written["url"] == "http://127.0.0.1:%d/api/v1" % port and written["token"] == TOKEN,
              "api.json values")

        # The PDF of a document, checked by qpdf
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
        r, data = request(conn, "GET", "/api/v1/belege/doc-final/pdf")
        check(r.status == 200 and r.getheader("Content-Type") == "application/pdf", "pdf answer")
        pdf = os.path.join(outdir, "beleg-http-final.pdf")
        with open(pdf, "wb") as f:
            f.write(data)
        check(subprocess.run(["qpdf", "--check", pdf], capture_output=True).returncode == 0,
              "qpdf --check " + pdf)
        conn.close()
    finally:
        stop(proc)

    # A server whose stored token is empty admits nobody.
    proc, port, _ = start(server, folder + "-leer", "-")
    try:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        for header in ["Bearer ", "Bearer", ""]:
            r, _ = request(conn, "GET", "/api/v1/status", headers={"Authorization": header},
                           token=None)
            check(r.status == 401, "empty stored token, header %r" % header)
        conn.close()
    finally:
        stop(proc)

    print("%d Fehler" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
