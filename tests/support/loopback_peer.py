"""What the Python peers of tests/support share: their output lines and the reading of a request's head."""

import sys


def say(line):
    """One line of the peer's log, at once: the test reads it while the peer runs."""
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def read_head(conn, data=b""):
    """The head's lines and the bytes read past it (`data`: those already read); None when the connection closed
    first."""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536 if not data else 1)
        if not chunk:
            return None
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    return head.decode("latin-1").split("\r\n"), rest
