#!/usr/bin/env python3
"""An HTTP proxy on 127.0.0.1 for tests: it forwards requests in absolute form ("PUT http://host:port/path") and
tunnels CONNECT, and logs what it received. Whatever host a request names, the proxy connects to 127.0.0.1 at the
named port, so tests may use names that only the proxy resolves and nothing ever leaves the machine.

Prints "listening on PORT", then per request "forward METHOD TARGET auth=yes|no" or "connect HOST:PORT
auth=yes|no", and "refused ..." when it answered 403 or 407 itself. --connect-ports limits the ports CONNECT may
reach (as proxies that tunnel only to 443 do); --user "name:password" requires Basic proxy credentials; --buffer takes
what the client sends as fast as it comes and holds it for the server, as a proxy that buffers request bodies does
in front of a slower hop."""

import argparse
import base64
import collections
import socket
import threading

from loopback_peer import read_head, say


def pipe(source, sink):
    try:
        while True:
            data = source.recv(1 << 20)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    finally:
        try:
            sink.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def buffered_pipe(source, sink):
    """pipe(), with the source read as fast as it sends, whatever pace the sink takes."""
    held = collections.deque()
    ready = threading.Condition()
    ended = []

    def drain():
        while True:
            with ready:
                while not held and not ended:
                    ready.wait()
                if not held:
                    break
                data = held.popleft()
            try:
                sink.sendall(data)
            except OSError:
                break
        try:
            sink.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    writer = threading.Thread(target=drain, daemon=True)
    writer.start()
    try:
        while True:
            data = source.recv(1 << 20)
            if not data:
                break
            with ready:
                held.append(data)
                ready.notify()
    except OSError:
        pass
    with ready:
        ended.append(True)
        ready.notify()
    writer.join()


def refuse(conn, status, reason, extra=""):
    conn.sendall(("HTTP/1.1 %d %s\r\n%sContent-Length: 0\r\nConnection: close\r\n\r\n" % (status, reason, extra))
                 .encode("latin-1"))


def handle(conn, args):
    try:
        got = read_head(conn)
        if got is None:
            return
        lines, rest = got
        method, target, version = lines[0].split(" ", 2)
        fields = [line.partition(":") for line in lines[1:]]
        credentials = [value.strip() for name, _, value in fields if name.strip().lower() == "proxy-authorization"]
        expected = "Basic " + base64.b64encode(args.user.encode()).decode() if args.user else None
        authorized = expected is None or expected in credentials
        if method == "CONNECT":
            host, _, port = target.rpartition(":")
            say("connect %s auth=%s" % (target, "yes" if credentials else "no"))
        else:
            if not target.startswith("http://"):
                refuse(conn, 400, "Bad Request")
                return
            authority, _, path = target[len("http://"):].partition("/")
            host, _, port = authority.rpartition(":")
            port = port or "80"
            say("forward %s %s auth=%s" % (method, target, "yes" if credentials else "no"))
        if not authorized:
            say("refused 407")
            refuse(conn, 407, "Proxy Authentication Required", 'Proxy-Authenticate: Basic realm="tests"\r\n')
            return
        if method == "CONNECT" and args.connect_ports and int(port) not in args.connect_ports:
            say("refused 403")
            refuse(conn, 403, "Forbidden")
            return
        upstream = socket.create_connection(("127.0.0.1", int(port)))
        if method == "CONNECT":
            conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        else:
            # One request per connection: the origin closes after its answer, and so does the proxy.
            kept = [name + ":" + value for name, _, value in fields
                    if name.strip().lower() not in ("proxy-authorization", "proxy-connection", "connection")]
            head = "\r\n".join(["%s /%s %s" % (method, path, version)] + kept + ["Connection: close", "", ""])
            upstream.sendall(head.encode("latin-1") + rest)
        back = threading.Thread(target=pipe, args=(upstream, conn), daemon=True)
        back.start()
        (buffered_pipe if args.buffer else pipe)(conn, upstream)
        back.join()
        upstream.close()
    except OSError as error:
        say("failed %s" % error)
    finally:
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--connect-ports", type=int, nargs="*", default=[])
    parser.add_argument("--user", default="")
    parser.add_argument("--buffer", action="store_true")
    args = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    say("listening on %d" % listener.getsockname()[1])
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=handle, args=(conn, args), daemon=True).start()


if __name__ == "__main__":
    main()
