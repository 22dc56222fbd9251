#!/usr/bin/env python3
"""A sender that speaks the wire format by hand and stops in the middle of the body.

    stalling_sender.py HOST PORT NAME SIZE HELD_FILE GO_FILE SOURCE

Asks HOST:PORT to take a file called NAME of SIZE bytes (content read from SOURCE),
sends its first 64 KiB, creates HELD_FILE and then holds the connection open until
GO_FILE appears (at most 60 s). Then it sends the rest and waits for the save
confirmation. Exits 0 when the receiver confirmed (byte 2); otherwise prints why and
exits 1. Every wait is bounded.
"""
import os
import socket
import struct
import sys
import time

MAGIC = 0x7FFFFFFF
SEND_FILE = 1
ACCEPTED = 1
SAVED = 2


def read_exact(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError(f"connection ended after {len(data)} of {count} bytes")
        data += chunk
    return data


def main(host, port, name, size, held_file, go_file, source):
    size = int(size)
    with open(source, "rb") as f:
        body = f.read(size)
    if len(body) != size:
        sys.exit(f"{source} holds fewer than {size} bytes")
    device = "stalling-sender".encode()
    with socket.create_connection((host, int(port)), timeout=30) as sock:
        sock.sendall(struct.pack(">iii", MAGIC, SEND_FILE, len(device)) + device)
        answer = read_exact(sock, 1)[0]
        if answer != ACCEPTED:
            print(f"stalling_sender: answered {answer}, not accepted", file=sys.stderr)
            return 1
        encoded = name.encode()
        sock.sendall(struct.pack(">i", len(encoded)) + encoded + struct.pack(">q", size))
        first = min(size, 64 * 1024)
        sock.sendall(body[:first])
        open(held_file, "w").close()
        deadline = time.monotonic() + 60
        while not os.path.exists(go_file):
            if time.monotonic() > deadline:
                print("stalling_sender: never told to go on", file=sys.stderr)
                return 1
            time.sleep(0.05)
        sock.sendall(body[first:])
        confirmation = read_exact(sock, 1)[0]
        if confirmation != SAVED:
            print(f"stalling_sender: confirmation byte {confirmation}, not {SAVED}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    try:
        sys.exit(main(*sys.argv[1:]))
    except (OSError, EOFError) as failure:
        print(f"stalling_sender: {failure}", file=sys.stderr)
        sys.exit(1)
