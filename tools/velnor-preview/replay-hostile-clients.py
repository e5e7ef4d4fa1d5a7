#!/usr/bin/env python3
"""Replays hostile jobs and clients against a running virtual printer on this machine.

    python3 tools/velnor-preview/replay-hostile-clients.py [--tcp 9100] [--http 8631]
        [--pid PID] [--seconds 6]

Each case runs for a bounded time while a well-behaved host prints a small label every half
second; the report gives, per case, how long the well-behaved host's labels took to show in
/api/state (the worst of them), whether the page kept answering, and, with --pid, the printer's
resident memory. Only loopback is ever contacted.
"""
import argparse
import http.client
import json
import socket
import threading
import time

HOST = "127.0.0.1"
SMALL = b"N\r\nq400\r\nQ120,24\r\nLO10,10,200,40\r\nW1,1\r\n"


def send_job(port, data, timeout=10):
    with socket.create_connection((HOST, port), timeout=timeout) as s:
        s.sendall(data)
        s.shutdown(socket.SHUT_WR)
        try:
            while s.recv(4096):
                pass
        except OSError:
            pass


def state(port, timeout=2):
    connection = http.client.HTTPConnection(HOST, port, timeout=timeout)
    try:
        connection.request("GET", "/api/state")
        response = connection.getresponse()
        return json.loads(response.read()) if response.status == 200 else None
    except (OSError, ValueError, http.client.HTTPException):
        return None
    finally:
        connection.close()


def resident_mb(pid):
    if not pid:
        return None
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) // 1024
    except OSError:
        return None
    return None


class WellBehavedHost(threading.Thread):
    """Prints SMALL every half second and notes how long each took to be counted as printed."""

    def __init__(self, tcp, http_port):
        super().__init__(daemon=True)
        self.tcp, self.http = tcp, http_port
        self.stop = threading.Event()
        self.latencies, self.unanswered = [], 0

    def run(self):
        while not self.stop.is_set():
            before = state(self.http)
            if before is None:
                self.unanswered += 1
                self.stop.wait(0.5)
                continue
            start = time.monotonic()
            try:
                send_job(self.tcp, SMALL)
            except OSError:
                self.latencies.append(float("inf"))
                continue
            while time.monotonic() - start < 10:
                now = state(self.http)
                if now and now["jobs_printed"] > before["jobs_printed"]:
                    break
                time.sleep(0.02)
            self.latencies.append(time.monotonic() - start)
            self.stop.wait(0.5)


def hold(port, count, period, data, seconds):
    """count connections sending a byte of data every period (never when 0) for seconds."""
    sockets = []
    for _ in range(count):
        try:
            sockets.append(socket.create_connection((HOST, port), timeout=2))
        except OSError:
            break
    end, at = time.monotonic() + seconds, 0
    while time.monotonic() < end:
        if period:
            for s in sockets:
                try:
                    s.send(data[at % len(data):at % len(data) + 1])
                except OSError:
                    pass
            at += 1
            time.sleep(period)
        else:
            time.sleep(0.1)
    for s in sockets:
        s.close()


def flood_headers(port, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            with socket.create_connection((HOST, port), timeout=2) as s:
                s.sendall(b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n")
                line = b"X-Flood: " + b"a" * 1000 + b"\r\n"
                for _ in range(300 * 1024):
                    s.sendall(line)
        except OSError:
            pass


def counter(value):
    """A form with a counter set to value through its prompt, printing two labels."""
    return (b'FK"K"\r\nFS"K"\r\nC0,20,R,+1\r\n,"n"\r\nN\r\nq200\r\nQ40,0\r\n'
            b'T10,10,0,3,1,1,N,""C0\r\nFE\r\nFR"K"\r\n?\r\n' + value + b"\r\nW2\r\n")


def jobs(tcp, job, count, seconds):
    end = time.monotonic() + seconds
    for _ in range(count):
        if time.monotonic() > end:
            break
        try:
            send_job(tcp, job, timeout=seconds)
        except OSError:
            pass


def at_once(tcp, job, count, seconds):
    """count hosts sending job at the same time."""
    hosts = [threading.Thread(target=jobs, args=(tcp, job, 1, seconds), daemon=True)
             for _ in range(count)]
    for host in hosts:
        host.start()
    for host in hosts:
        host.join(seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tcp", type=int, default=9100)
    parser.add_argument("--http", type=int, default=8631)
    parser.add_argument("--pid", type=int, default=0)
    parser.add_argument("--seconds", type=float, default=6)
    args = parser.parse_args()
    t, h, s = args.tcp, args.http, args.seconds
    forms = b"N\r\n" + b"".join(b'FS"F%d"\r\nLO0,0,1,1\r\nFE\r\n' % i for i in range(20000))
    cases = [
        ("a counter of twenty nines", lambda: jobs(t, counter(b"9" * 20), 1, s)),
        ("a counter at the top of its range", lambda: jobs(t, counter(b"9223372036854775807"), 1, s)),
        ("a form that recalls itself", lambda: jobs(t, b'FS"L"\r\n' + b'FR"L"\r\n' * 7 + b'LO0,0,1,1\r\nFE\r\nFR"L"\r\nW1\r\n', 1, s)),
        ("a thick diagonal on the largest label", lambda: jobs(t, b"N\r\nq32767\r\nQ32767,0\r\nLS0,0,32767,32766,32766\r\nW1\r\n", 1, s)),
        ("sixteen million labels", lambda: jobs(t, b"N\r\nq1\r\nQ1,0\r\nW16777216\r\n", 1, s)),
        ("twenty thousand stored forms", lambda: jobs(t, forms, 1, s)),
        ("64 MiB of boxes, three times", lambda: jobs(t, b"LO0,0,1,1\r\n" * (64 * 1024 * 1024 // 11), 3, s)),
        ("sixteen hosts sending 64 MiB at once", lambda: at_once(t, b"?!\r\n" * (16 * 1024 * 1024), 16, s)),
        ("one host trickling two bytes a second", lambda: hold(t, 1, 0.5, SMALL, s)),
        ("every slot held by silent hosts", lambda: hold(t, 64, 0, b"", s)),
        ("every slot held by trickling hosts", lambda: hold(t, 64, 0.3, SMALL, s)),
        ("page clients sending a header line every three seconds", lambda: hold(h, 64, 3, b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX: y\r\n", s)),
        ("a flood of headers", lambda: flood_headers(h, s)),
        ("a thousand idle page connections", lambda: hold(h, 1000, 0, b"", s)),
    ]
    print(f"{'case':58} {'worst label':>12} {'unanswered':>10} {'memory':>8}")
    for name, run in cases:
        host = WellBehavedHost(t, h)
        host.start()
        worker = threading.Thread(target=run, daemon=True)
        worker.start()
        worker.join(s + 5)
        time.sleep(1)
        host.stop.set()
        host.join(12)
        worst = max(host.latencies) if host.latencies else float("inf")
        memory = resident_mb(args.pid)
        print(f"{name:58} {worst:>11.2f}s {host.unanswered:>10} "
              f"{'' if memory is None else str(memory) + ' MB':>8}", flush=True)


if __name__ == "__main__":
    main()
