#!/usr/bin/env python3
"""A server on 127.0.0.1 that takes request bodies the way the uploads' hard cases meet them: over plain HTTP or TLS,
read whole, read at the pace of a slow link, refused before the body, cut off by a reset, or left unread; and answers
them late, with a body larger than any answer needs, with a head that never ends, or with 417 to "Expect".

Prints "listening on PORT" once it accepts connections, then one line per request: "head METHOD TARGET",
"read N" (the body bytes taken, when the request ends), "stalled N" (when it stops reading for good), "answered N"
(the bytes of a large answer's body that left before the client stopped taking them), "refused 417". Standard
library only; every connection is on loopback."""

import argparse
import json
import socket
import ssl
import struct
import threading
import time

from loopback_peer import read_head, say

REASONS = {200: "OK", 401: "Unauthorized", 413: "Content Too Large", 417: "Expectation Failed",
           500: "Internal Server Error"}


def answer(conn, status, body, content_type):
    head = "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % (
        status, REASONS.get(status, "Status"), content_type, len(body))
    conn.sendall(head.encode("latin-1") + body)


def answer_large(conn, size, status, announced):
    """An answer whose body of `size` bytes goes out as fast as the client takes it, until it stops taking it; without
    `announced`, its end is the connection's."""
    length = b"Content-Length: %d\r\n" % size if announced else b"Connection: close\r\n"
    conn.sendall(b"HTTP/1.1 %d %s\r\nContent-Type: application/json\r\n%s\r\n" % (
        status, REASONS.get(status, "Status").encode(), length))
    piece = b" " * (1 << 16)
    sent = 0
    try:
        while sent < size:
            sent += conn.send(piece[:min(len(piece), size - sent)])
    finally:
        say("answered %d" % sent)


def answer_endless_head(conn, kind):
    """A status line, then one field that never ends ("line") or fields without end ("lines")."""
    conn.sendall(b"HTTP/1.1 200 OK\r\n" + (b"X-Padding: " if kind == "line" else b""))
    piece = b"a" * 4096 if kind == "line" else b"X-Padding: aaaaaaaaaaaaaaaa\r\n" * 128
    while True:
        conn.sendall(piece)


def serve(conn, args):
    got = read_head(conn)
    if got is None:
        return
    lines, taken = got
    line = lines[0]
    fields = {name.strip().lower(): value.strip() for name, _, value in (l.partition(":") for l in lines[1:])}
    say("head " + " ".join(line.split(" ")[:2]))
    while args.no_expect and "expect" in fields:
        # Refused before the body, on a connection kept for the request again without the field.
        conn.sendall(b"HTTP/1.1 417 Expectation Failed\r\nContent-Length: 0\r\n\r\n")
        say("refused 417")
        got = read_head(conn, taken)
        if got is None:
            return
        lines, taken = got
        fields = {name.strip().lower(): value.strip() for name, _, value in (l.partition(":") for l in lines[1:])}
        say("head " + " ".join(lines[0].split(" ")[:2]))
    if args.refuse:
        # The refusal goes before any of the body, and the connection closes with the body unread.
        answer(conn, args.refuse, args.body.encode("utf-8"), args.content_type)
        say("read 0")
        return
    length = int(fields.get("content-length", "0"))
    if fields.get("expect", "").lower() == "100-continue":
        conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
    got = len(taken)
    started = time.monotonic()
    # A slow link takes a tenth of a second's worth at a time, so that its bytes never stop for long.
    piece = min(16384, max(1024, args.rate // 10)) if args.rate else 1 << 20
    while got < length:
        if args.reset is not None and got >= args.reset:
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            say("read %d" % got)
            return
        if args.stall is not None and got >= args.stall:
            say("stalled %d" % got)
            while True:
                time.sleep(3600)
        want = min(piece, length - got)
        if args.reset is not None:
            want = min(want, args.reset - got)
        if args.stall is not None:
            want = min(want, args.stall - got)
        chunk = conn.recv(want)
        if not chunk:
            say("read %d" % got)
            return
        got += len(chunk)
        if args.rate:
            ahead = got / args.rate - (time.monotonic() - started)
            if ahead > 0:
                time.sleep(ahead)
    say("read %d" % got)
    if args.answer_after:
        time.sleep(args.answer_after)
    if args.answer_size:
        answer_large(conn, args.answer_size, args.answer_status, not args.unannounced)
    elif args.endless_head:
        answer_endless_head(conn, args.endless_head)
    else:
        answer(conn, 200, json.dumps({"received": got}).encode(), "application/json")


def handle(raw, args, context):
    conn = raw
    try:
        if context:
            conn = context.wrap_socket(raw, server_side=True)
        serve(conn, args)
    except (OSError, ssl.SSLError) as error:
        say("failed %s" % error)
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", help="certificate chain (PEM): serve TLS")
    parser.add_argument("--key", help="the certificate's key (PEM)")
    parser.add_argument("--rate", type=int, default=0, help="read the body at this many bytes a second")
    parser.add_argument("--rcvbuf", type=int, default=0, help="the receive buffer of each connection, in bytes")
    parser.add_argument("--refuse", type=int, default=0, help="answer this status right after the head")
    parser.add_argument("--body", default="", help="the refusal's body")
    parser.add_argument("--content-type", default="application/json")
    parser.add_argument("--reset", type=int, help="reset the connection after this many body bytes")
    parser.add_argument("--stall", type=int, help="stop reading after this many body bytes")
    parser.add_argument("--answer-after", type=float, default=0, help="answer this many seconds after the body")
    parser.add_argument("--answer-size", type=int, default=0, help="answer with a body of this many bytes")
    parser.add_argument("--answer-status", type=int, default=200, help="that answer's status")
    parser.add_argument("--unannounced", action="store_true", help="that answer without Content-Length")
    parser.add_argument("--endless-head", choices=["line", "lines"], help="answer with a head that never ends")
    parser.add_argument("--no-expect", action="store_true", help="answer 417 to a request that asks for 100-continue")
    args = parser.parse_args()

    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if args.rcvbuf:
        # Set before listening, so that accepted connections are made with it: a slow link holds little in flight.
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, args.rcvbuf)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    say("listening on %d" % listener.getsockname()[1])
    while True:
        raw, _ = listener.accept()
        threading.Thread(target=handle, args=(raw, args, context), daemon=True).start()


if __name__ == "__main__":
    main()
