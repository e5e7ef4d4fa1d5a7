#!/usr/bin/env python3
"""Plays a raw network printer on 127.0.0.1: every connection is one job, saved as
DIR/job-N.bin once the sender has closed it. Writes the chosen port to DIR/port.

    loopback_printer.py DIR
"""
import os
import socket
import sys


def main():
    directory = sys.argv[1]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    with open(os.path.join(directory, "port.tmp"), "w") as out:
        out.write(str(server.getsockname()[1]))
    os.rename(os.path.join(directory, "port.tmp"), os.path.join(directory, "port"))
    jobs = 0
    while True:
        connection, _ = server.accept()
        chunks = []
        with connection:
            while True:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                chunks.append(chunk)
        jobs += 1
        partial = os.path.join(directory, "job-%d.part" % jobs)
        with open(partial, "wb") as out:
            out.write(b"".join(chunks))
        os.rename(partial, os.path.join(directory, "job-%d.bin" % jobs))


if __name__ == "__main__":
    main()
