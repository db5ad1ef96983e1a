#!/usr/bin/env python3
"""Sends commands to a running lockwren_under_test (the program with the test control channel,
built with the tests) started with LOCKWREN_TEST_CONTROL=<socket>.

    control.py SOCKET COMMAND...    one command per argument; prints each answer, fails on "error"
"""
import socket
import sys
import time


def connect(path, timeout=20.0):
    deadline = time.monotonic() + timeout
    while True:
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.connect(path)
            return s
        except OSError:
            s.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def main():
    path, commands = sys.argv[1], sys.argv[2:]
    s = connect(path)
    reader = s.makefile("r", encoding="utf-8")
    for command in commands:
        s.sendall((command + "\n").encode("utf-8"))
        answer = reader.readline().strip()
        print(f"{command} -> {answer}")
        if not answer or answer.startswith("error"):
            sys.exit(1)


if __name__ == "__main__":
    main()
