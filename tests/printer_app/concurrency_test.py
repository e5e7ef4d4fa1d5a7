"""Many clients at once: every job acknowledged prints exactly once, on socket:// and file://
printers alike, Cancel-Job of pending jobs never takes the server down, and it still answers
afterwards. VELNOR_STRESS_JOBS sets the jobs of a burst and the cancel rounds (200)."""

import concurrent.futures
import http.client
import io
import os
import pwd
import shutil
import sys
import tempfile
import threading
import unittest

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from printer_app_support import (SERVER_USER, PrinterApp, VirtualPrinter, ipp_post,  # noqa
                                 ipp_request,
                                 print_job, wait_job_done, wait_until)

RAW = "application/vnd.velnor-label"
JOBS = int(os.environ.get("VELNOR_STRESS_JOBS", "200"))


def named(number, attributes=()):
    """A job's attributes with a name of its own: a file:// printer names its files after
    the job."""
    return [("name", "job-name", "job-%05d" % number)] + list(attributes)


def raw_label(number):
    return b'N\r\nq406\r\nQ203,24\r\nA20,20,0,3,1,1,N,"JOB-%05d"\r\nW1,1\r\n' % number


def png_label():
    image = Image.new("1", (406, 203), 1)
    ImageDraw.Draw(image).rectangle([10, 10, 395, 192], outline=0, width=6)
    out = io.BytesIO()
    image.save(out, "PNG", dpi=(203, 203))
    return out.getvalue()


def at_once(count, action):
    """Runs action(i) for i in range(count), all of them released together; their results."""
    start = threading.Barrier(count)

    def run(i):
        start.wait(timeout=60)
        return action(i)
    with concurrent.futures.ThreadPoolExecutor(count) as pool:
        return list(pool.map(run, range(count)))


class ConcurrencyTest(unittest.TestCase):
    def setUp(self):
        self.vp = VirtualPrinter()
        self.file_dir = tempfile.mkdtemp(prefix="file-printer-")
        if SERVER_USER:
            os.chown(self.file_dir, pwd.getpwnam(SERVER_USER).pw_uid, -1)
        self.app = PrinterApp(options=["file-directory=" + self.file_dir])
        self.app.add("socket", self.vp.uri)
        self.app.add("file", "file://" + self.file_dir)

    def tearDown(self):
        alive = self.app.alive()
        status, output = self.app.stop()
        self.vp.stop()
        shutil.rmtree(self.file_dir, ignore_errors=True)
        self.assertTrue(alive, "the server ended early:\n" + output)
        for report in ("AddressSanitizer", "runtime error:", "LeakSanitizer"):
            self.assertNotIn(report, output, output)
        self.assertEqual(status, 0, output)

    def printed(self, printer):
        """Every byte that reached the printer, all its jobs together."""
        if printer == "socket":
            directory, names = self.vp.dir, [n for n in os.listdir(self.vp.dir)
                                             if n.endswith(".prn")]
        else:
            directory, names = self.file_dir, os.listdir(self.file_dir)
        data = b""
        for name in sorted(names):
            with open(os.path.join(directory, name), "rb") as f:
                data += f.read()
        return data

    def all_done(self, printer, jobs, limit=240):
        """The job-state of every job once each has ended."""
        states = {}

        def finished():
            for job in jobs:
                if job not in states:
                    attributes = wait_job_done(self.app, printer, job, limit=0)
                    if attributes:
                        states[job] = attributes["job-state"][0]
            return len(states) == len(jobs)
        self.assertTrue(wait_until(finished, limit, 0.2),
                        "%d of %d jobs never ended" % (len(jobs) - len(states), len(jobs)))
        return states

    def assert_answers(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.app.port, timeout=30)
        connection.request("GET", "/")
        self.assertEqual(connection.getresponse().status, 200)
        connection.close()

    def test_a_burst_of_jobs_prints_each_label_once(self):
        png = png_label()
        for printer in ("socket", "file"):
            with self.subTest("raw", printer=printer):
                jobs = at_once(JOBS, lambda i: print_job(self.app, printer, raw_label(i), RAW,
                                                         named(i))[0])
                self.assertNotIn(None, jobs)
                self.assertEqual(set(self.all_done(printer, jobs).values()), {9})
                data = wait_until(lambda: self.printed(printer).count(b"JOB-") >= JOBS and
                                  self.printed(printer), 60)
                self.assertIsNotNone(data)
                counts = {i: data.count(b'"JOB-%05d"' % i) for i in range(JOBS)}
                self.assertEqual({i: n for i, n in counts.items() if n != 1}, {})
            with self.subTest("png", printer=printer):
                labels = self.printed(printer).count(b"W1,1\r\n")
                jobs = at_once(JOBS, lambda i: print_job(
                    self.app, printer, png, "image/png",
                    named(JOBS + i, [("keyword", "media", "oe_2x1-label_2x1in")]))[0])
                self.assertNotIn(None, jobs)
                self.assertEqual(set(self.all_done(printer, jobs).values()), {9})
                wait_until(lambda: self.printed(printer).count(b"W1,1\r\n") >= labels + JOBS, 60)
                self.assertEqual(self.printed(printer).count(b"W1,1\r\n"), labels + JOBS)
        self.assert_answers()

    def test_cancel_while_pending(self):
        # Each round: a job that keeps the printer busy, one pending behind it that is
        # cancelled at once, from two clients at the same moment.
        for printer in ("socket", "file"):
            with self.subTest(printer=printer):
                jobs, cancelled = [], []
                for round_ in range(JOBS):
                    first = print_job(self.app, printer, raw_label(2 * round_), RAW,
                                      named(2 * round_))[0]
                    second = print_job(self.app, printer, raw_label(2 * round_ + 1), RAW,
                                       named(2 * round_ + 1))[0]
                    self.assertIsNotNone(first)
                    self.assertIsNotNone(second)
                    request = ipp_request(0x0008, self.app.uri(printer), job=second)
                    answers = at_once(2, lambda _: ipp_post(self.app.port, "/ipp/print/" + printer,
                                                            request)[0])
                    # One of the two cancels it, unless it printed first.
                    self.assertTrue(all(a in (0, 0x0404) for a in answers), answers)
                    jobs += [first, second]
                    cancelled.append(second)
                states = self.all_done(printer, jobs)
                self.assertEqual({states[j] for j in jobs if j not in cancelled}, {9})
                # The printer keeps a job's bytes once its connection ends, a moment after the
                # job completed.
                last = b'"JOB-%05d"' % (2 * (JOBS - 1))
                wait_until(lambda: last in self.printed(printer), 30)
                data = self.printed(printer)
                for round_ in range(JOBS):
                    self.assertEqual(data.count(b'"JOB-%05d"' % (2 * round_)), 1, round_)
                    printed = data.count(b'"JOB-%05d"' % (2 * round_ + 1))
                    # Once if it printed before the cancel came; a cancel that came while it
                    # was sent stops it only after its one copy.
                    state = states[cancelled[round_]]
                    self.assertIn(printed, (1,) if state == 9 else (0, 1), (round_, state))
        self.assert_answers()


if __name__ == "__main__":
    unittest.main()
