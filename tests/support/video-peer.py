#!/usr/bin/env python3
"""A video server on 127.0.0.1 for tests of the players' and frame grabbers' reads: one file served at every path,
with byte ranges and persistent connections, over plain HTTP or TLS. With --later-cert it stands for someone on the
path: the first connection gets the real certificate, every later one the other.

Prints "listening on PORT", then "connection N" per accepted connection, "get N PATH auth=yes|no" per request on
connection N (whether an Authorization field came) and "tls-failed N REASON" when a handshake fails. Standard library
only."""

import argparse
import os
import re
import socket
import ssl
import threading

from loopback_peer import read_head, say


def answer(conn, status, reason, fields, body=b""):
    head = "HTTP/1.1 %d %s\r\n%s\r\n" % (status, reason, "".join("%s: %s\r\n" % field for field in fields))
    conn.sendall(head.encode("latin-1") + body)


def serve(conn, args, number):
    size = os.path.getsize(args.file)
    while True:
        got = read_head(conn)
        if got is None:
            return
        lines, _ = got
        method, target, _ = lines[0].split(" ", 2)
        fields = {name.strip().lower(): value.strip() for name, _, value in (l.partition(":") for l in lines[1:])}
        say("get %d %s auth=%s" % (number, target, "yes" if "authorization" in fields else "no"))
        if args.token and fields.get("authorization") != "Bearer " + args.token:
            answer(conn, 401, "Unauthorized", [("Content-Length", "0")])
            continue
        start, end = 0, size - 1
        ranged = re.fullmatch(r"bytes=(\d*)-(\d*)", fields.get("range", ""))
        if ranged and ranged.group(1):
            start = int(ranged.group(1))
            end = min(int(ranged.group(2)), size - 1) if ranged.group(2) else size - 1
        if start >= size:
            answer(conn, 416, "Range Not Satisfiable", [("Content-Range", "bytes */%d" % size), ("Content-Length", "0")])
            continue
        with open(args.file, "rb") as file:
            file.seek(start)
            body = file.read(end - start + 1) if method == "GET" else b""
        reply = [("Content-Type", "video/mp4"), ("Accept-Ranges", "bytes"), ("Content-Length", str(end - start + 1))]
        if ranged:
            answer(conn, 206, "Partial Content", reply + [("Content-Range", "bytes %d-%d/%d" % (start, end, size))], body)
        else:
            answer(conn, 200, "OK", reply, body)


def handle(raw, args, context, number):
    conn = raw
    try:
        if context:
            try:
                conn = context.wrap_socket(raw, server_side=True)
            except (OSError, ssl.SSLError) as error:
                say("tls-failed %d %s" % (number, error))
                return
        serve(conn, args, number)
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def tls(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--file", required=True, help="the video served at every path")
    parser.add_argument("--cert", help="certificate chain (PEM): serve TLS")
    parser.add_argument("--key", help="the certificate's key (PEM)")
    parser.add_argument("--later-cert", help="the certificate of every connection after the first")
    parser.add_argument("--later-key")
    parser.add_argument("--token", default="", help="answer 401 unless the request says Bearer TOKEN")
    args = parser.parse_args()

    first = tls(args.cert, args.key) if args.cert else None
    later = tls(args.later_cert, args.later_key) if args.later_cert else first
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    say("listening on %d" % listener.getsockname()[1])
    number = 0
    while True:
        raw, _ = listener.accept()
        number += 1
        say("connection %d" % number)
        context = first if number == 1 else later
        threading.Thread(target=handle, args=(raw, args, context, number), daemon=True).start()


if __name__ == "__main__":
    main()
