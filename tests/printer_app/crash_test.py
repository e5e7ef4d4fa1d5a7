"""SIGKILL at any moment loses nothing acknowledged: printers and settings that a client was
told were done are there after a restart, and every job that got a job-id either prints after
the restart or is reported (log and job-state-reasons) as not printed; no label prints twice.
Each loop kills the server at delays from a fixed table; VELNOR_CRASH_ROUNDS sets the rounds
of each loop (50)."""

import os
import shutil
import socket
import struct
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from printer_app_support import (PrinterApp, _attribute, free_port, ipp_post,  # noqa
                                 ipp_request, print_job, wait_until)

RAW = "application/vnd.velnor-label"
ROUNDS = int(os.environ.get("VELNOR_CRASH_ROUNDS", "50"))
# Seconds from the first request to the kill: spread over the work of a round, fixed so that
# every run kills at the same places.
DELAYS = [0.0, 0.013, 0.05, 0.11, 0.2, 0.031, 0.3, 0.07, 0.16, 0.024, 0.4]


def printer_names(app):
    body = struct.pack(">BBHI", 2, 0, 0x004F, 1) + b"\x01"  # Get-Printers
    body += _attribute("charset", "attributes-charset", "utf-8")
    body += _attribute("language", "attributes-natural-language", "en")
    body += _attribute("uri", "system-uri", "ipp://127.0.0.1:%d/ipp/system" % app.port)
    body += _attribute("keyword", "requested-attributes", "printer-name") + b"\x03"
    status, attributes = ipp_post(app.port, "/ipp/system", body)
    assert status == 0, status
    return attributes.get("printer-name", [])


def location_of(app, printer):
    attributes = ipp_post(app.port, "/ipp/print/" + printer,
                          ipp_request(0x000B, app.uri(printer)))[1]
    return attributes.get("printer-location", [None])[0]


def set_location(app, printer, location):
    body = ipp_request(0x0013, app.uri(printer))[:-1]
    body += b"\x04" + _attribute("text", "printer-location", location) + b"\x03"
    return ipp_post(app.port, "/ipp/print/" + printer, body)[0]


def label(number):
    return b'N\r\nq406\r\nQ203,24\r\nA20,20,0,3,1,1,N,"JOB-%05d"\r\nW1,1\r\n' % number


class Listener:
    """A printer on a loopback port that keeps all it receives; off, nothing listens there."""

    def __init__(self):
        self.port = free_port()
        self.data = bytearray()
        self.lock = threading.Lock()
        self.server = None

    def on(self):
        self.server = socket.create_server(("127.0.0.1", self.port))
        threading.Thread(target=self._accept, args=(self.server,), daemon=True).start()

    def off(self):
        if self.server:
            # A close alone would leave it listening while the thread waits in accept.
            self.server.shutdown(socket.SHUT_RDWR)
            self.server.close()
            self.server = None

    def _accept(self, server):
        while True:
            try:
                connection, _ = server.accept()
            except OSError:
                return
            threading.Thread(target=self._read, args=(connection,), daemon=True).start()

    def _read(self, connection):
        with connection:
            while True:
                chunk = connection.recv(65536)
                if not chunk:
                    return
                with self.lock:
                    self.data += chunk

    def count(self, number):
        with self.lock:
            return bytes(self.data).count(b'"JOB-%05d"' % number)


class CrashTest(unittest.TestCase):
    def setUp(self):
        self.app = None
        self.directory = None

    def tearDown(self):
        if self.app:
            self.app.stop()
        elif self.directory:
            shutil.rmtree(self.directory, ignore_errors=True)

    def restart(self):
        """A server on the last one's directory (a first one on a directory of its own)."""
        self.app = PrinterApp(directory=self.directory)
        self.directory = self.app.dir
        return self.app

    def kill_after(self, delay):
        time.sleep(delay)
        self.app.kill()
        self.app = None

    def test_printers_and_settings_survive_a_kill(self):
        acknowledged, location = [], {}
        for round_ in range(ROUNDS):
            app = self.restart()
            names = printer_names(app)
            missing = [name for name in acknowledged if name not in names]
            self.assertEqual(missing, [], "round %d lost acknowledged printers" % round_)
            for name, value in location.items():
                self.assertEqual(location_of(app, name), value, (round_, name))

            stop = threading.Event()

            def work():
                for i in range(4):
                    if stop.is_set():
                        return
                    name = "r%dp%d" % (round_, i)
                    try:
                        app.add(name, "socket://127.0.0.1:9")
                        acknowledged.append(name)
                        where = "%s, round %d" % (name, round_)
                        if set_location(app, name, where) == 0:
                            location[name] = where
                    except (OSError, RuntimeError, struct.error, IndexError):
                        return  # the kill came during the request: not acknowledged
            worker = threading.Thread(target=work)
            worker.start()
            self.kill_after(DELAYS[round_ % len(DELAYS)])
            stop.set()
            worker.join(timeout=60)
            self.assertFalse(worker.is_alive())
        print("%d rounds: %d printers and %d locations acknowledged" %
              (ROUNDS, len(acknowledged), len(location)), file=sys.stderr)
        self.assertGreater(len(acknowledged), ROUNDS)

    def test_acknowledged_jobs_print_or_are_reported(self):
        printer = Listener()
        acknowledged, reported = [], 0
        for round_ in range(ROUNDS):
            app = self.restart()
            if round_ == 0:
                app.add("label", "socket://127.0.0.1:%d" % printer.port)
            # Every other round the printer is there and the kill can come while a job is
            # sent; otherwise the jobs wait for it.
            if round_ % 2:
                printer.on()
            mine = []
            stop = threading.Event()

            def work():
                for i in range(1000):
                    if stop.is_set():
                        return
                    number = round_ * 1000 + i
                    try:
                        job = print_job(app, "label", label(number), RAW)[0]
                    except (OSError, struct.error, IndexError):
                        return
                    if job is not None:
                        mine.append((job, number))
            worker = threading.Thread(target=work)
            worker.start()
            self.kill_after(DELAYS[round_ % len(DELAYS)] * 3)
            stop.set()
            worker.join(timeout=60)
            self.assertFalse(worker.is_alive())
            acknowledged += mine

            # After the restart, with the printer there, each job of the round ends.
            if not printer.server:
                printer.on()
            app = self.restart()
            for job, number in mine:
                attributes = wait_until(lambda: self.done(app, job), 60, 0.05)
                self.assertIsNotNone(attributes, "job %d of round %d never ended" % (job, round_))
                state = attributes["job-state"][0]
                reasons = attributes.get("job-state-reasons", [])
                if state == 9:
                    wait_until(lambda: printer.count(number) >= 1, 10)
                    self.assertEqual(printer.count(number), 1, (round_, job, number))
                else:
                    self.assertEqual(state, 8, (round_, job, attributes))
                    self.assertIn("aborted-by-system", reasons, attributes)
                    self.assertIn("[Job %d] Not printed" % job, app.log_text())
                    self.assertLessEqual(printer.count(number), 1, (round_, job, number))
                    reported += 1
            app.stop(keep=True)
            self.app = None
            printer.off()
        print("%d rounds: %d jobs acknowledged, %d of them reported as not printed" %
              (ROUNDS, len(acknowledged), reported), file=sys.stderr)
        self.assertGreater(len(acknowledged), ROUNDS)

    def done(self, app, job):
        attributes = ipp_post(app.port, "/ipp/print/label",
                              ipp_request(0x0009, app.uri("label"), job=job))[1]
        return attributes if attributes.get("job-state", [0])[0] >= 7 else None


if __name__ == "__main__":
    unittest.main()
