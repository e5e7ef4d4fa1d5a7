"""velnor-printer-app end to end: IPP clients print to it on loopback, and the virtual printer
shows what reached the printer."""

import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image, ImageDraw, ImageFont
import zxingcpp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from printer_app_support import (SERVER_USER, PrinterApp, VirtualPrinter, http_local,  # noqa
                                 ipptool, print_job, pwg, pwg_page, wait_job_done, wait_until,
                                 newest_job)

RAW = "application/vnd.velnor-label"
BARCODE = "LBL-2026-0042"


def draw_label(path, width, height):
    """A label at 203 dpi: a box, text and a Code 128 barcode, one bit a dot."""
    image = Image.new("1", (width, height), 1)
    draw = ImageDraw.Draw(image)
    draw.rectangle([8, 8, width - 9, height - 9], outline=0, width=4)
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 36)
    draw.text((32, 24), "SHIP TO: VELNOR 42", font=font, fill=0)
    symbol = os.path.join(os.path.dirname(path), "symbol.png")
    subprocess.run(["zint", "-b", "20", "--data=" + BARCODE, "--height=50", "--notext",
                    "-o", symbol], check=True)
    bars = Image.open(symbol).convert("L").point(lambda v: 255 if v > 127 else 0).convert("1")
    image.paste(bars.resize((bars.width * 2, bars.height * 2), Image.NEAREST), (32, 120))
    image.save(path, dpi=(203, 203))
    return image


class EndToEndTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="e2e-")
        cls.vp = VirtualPrinter()
        # A file device writes each job to a file of its own in this directory, the one where
        # the server lets file devices write.
        cls.file_dir = tempfile.mkdtemp(prefix="file-printer-")
        if SERVER_USER:
            os.chown(cls.file_dir, pwd.getpwnam(SERVER_USER).pw_uid, -1)
        cls.app = PrinterApp(wrapper=os.environ.get("VELNOR_APP_WRAPPER", "").split(),
                             options=["file-directory=" + cls.file_dir])
        cls.app.add("label", cls.vp.uri)
        cls.app.add("file", "file://" + cls.file_dir)
        cls.conformance_vp = VirtualPrinter()
        cls.vp_seen = 0

    @classmethod
    def tearDownClass(cls):
        alive = cls.app.alive()
        status, output = cls.app.stop()
        if not alive:
            print("velnor-printer-app ended early with status %s:\n%s" % (status, output),
                  file=sys.stderr)
        cls.vp.stop()
        shutil.rmtree(cls.work, ignore_errors=True)
        shutil.rmtree(cls.file_dir, ignore_errors=True)
        cls.conformance_vp.stop()

    def printed(self, job, printer="label"):
        """Waits for the application's job and, when it completed, the virtual printer's job
        it made; returns the job's attributes and the bytes that reached the printer."""
        attributes = wait_job_done(self.app, printer, job)
        self.assertIsNotNone(attributes, "job %s did not end" % job)
        data = None
        if attributes["job-state"][0] == 9 and printer == "label":
            # The newest job with bytes: a job aborted before its page leaves an empty one.
            newest = wait_until(lambda: self.vp.last_job() > self.vp_seen and
                                self.vp.job_bytes(self.vp.last_job()) and self.vp.last_job())
            self.assertIsNotNone(newest, "the printer saw no job")
            type(self).vp_seen = newest
            data = self.vp.job_bytes(newest)
        return attributes, data

    def assert_same_bytes(self, got, expected):
        if got != expected:
            at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
                      min(len(got), len(expected)))
            self.fail("%d bytes, expected %d; first difference at %d: %r against %r" %
                      (len(got), len(expected), at, got[at:at + 24], expected[at:at + 24]))

    def assert_good_job_prints(self):
        data = pwg(pwg_page(812, 406, bytes([0] * 100 + [255] * 712)))
        job, _ = print_job(self.app, "label", data, "image/pwg-raster",
                           [("keyword", "media", "oe_4x2-label_4x2in")])
        attributes, printed = self.printed(job)
        self.assertEqual(attributes["job-state"][0], 9, attributes)
        # 100 black dots a row: 12 bytes and a half, in bands of 64 rows.
        bands = b"".join(b"GW0,%d,13,%d" % (y, min(64, 406 - y)) +
                         (b"\x00" * 12 + b"\x0f") * min(64, 406 - y) for y in range(0, 406, 64))
        self.assert_same_bytes(printed, b"N\r\nq812\r\nQ406,24\r\nS3\r\nH8\r\n" + bands +
                               b"W1,1\r\n")
        self.assertTrue(self.app.alive())

    def test_ipptool_conformance(self):
        # Its own printer, so that the suites' print jobs reach no test's printer.
        self.app.add("conformance", self.conformance_vp.uri)
        added = time.monotonic()
        # PAPPL 1.3.1 has no job or document overrides: "overrides-supported" is the one
        # IPP Everywhere attribute it cannot give.
        allowed = {"ipp-1.1.test": set(), "ipp-2.0.test": set(),
                   "ipp-everywhere.test": {"overrides-supported"}}
        # printer-up-time counts whole seconds and must be above 0.
        time.sleep(max(0.0, added + 1.5 - time.monotonic()))
        png = os.path.join(self.work, "conformance.png")
        draw_label(png, 812, 406)
        for suite, allowed_failures in allowed.items():
            with self.subTest(suite):
                path = os.path.join("/usr/share/cups/ipptool", suite)
                done = subprocess.run(["ipptool", "-I", "-t", "-f", png,
                                       self.app.uri("conformance"), path],
                                      cwd="/usr/share/cups/ipptool", stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True, timeout=240)
                passed = done.stdout.count("[PASS]")
                failed = [line.strip() for line in done.stdout.splitlines() if "[FAIL]" in line]
                expected = {line.split("EXPECTED:")[1].strip()
                            for line in done.stdout.splitlines() if "EXPECTED:" in line}
                other = [line.strip() for line in done.stdout.splitlines()
                         if line.strip().startswith(("GOT:", "BAD ", "Bad "))]
                print("%s: %d passed, %d failed %s" % (suite, passed, len(failed), failed),
                      file=sys.stderr)
                self.assertGreater(passed, 0, done.stdout)
                self.assertEqual(expected, allowed_failures, done.stdout[-3000:])
                self.assertEqual(other, [], done.stdout[-3000:])
                self.assertEqual(len(failed), 1 if allowed_failures else 0, failed)

    def test_png_reaches_the_printer_dot_for_dot(self):
        png = os.path.join(self.work, "label.png")
        drawn = draw_label(png, 812, 406)
        status, output = ipptool(self.app.uri("label"), "print-label.test", filename=png,
                                 filetype="image/png", media="oe_4x2-label_4x2in", copies=1)
        self.assertEqual(status, 0, output)
        job = newest_job(self.app, "label")
        attributes, data = self.printed(job)
        self.assertEqual(attributes["job-state"][0], 9, attributes)
        self.assertTrue(data.startswith(b"N\r\nq812\r\nQ406,24\r\n"), data[:40])
        picture = Image.open(self.vp.picture(self.vp_seen))
        self.assertEqual(picture.size, drawn.size)
        differing = sum(1 for a, b in zip(picture.convert("1").getdata(), drawn.getdata())
                        if (a == 0) != (b == 0))
        self.assertEqual(differing, 0)
        self.assertEqual(zxingcpp.read_barcode(picture.convert("L")).text, BARCODE)

    def test_raw_job_passes_through_byte_for_byte(self):
        job_text = (b"N\r\nq812\r\nQ406,24\r\nA50,50,0,3,1,1,N,\"RAW 1\"\r\n"
                    b"GW10,10,2,2\xff\x00\x0d\x0a\r\nW1,1\r\n")
        for document_format in (RAW, "application/octet-stream"):
            with self.subTest(document_format=document_format):
                job, _ = print_job(self.app, "label", job_text, document_format)
                self.assertIsNotNone(job)
                attributes, data = self.printed(job)
                self.assertEqual(attributes["job-state"][0], 9, attributes)
                self.assertEqual(data, job_text)
        with self.subTest("copies repeat the job"):
            job, _ = print_job(self.app, "label", job_text, RAW, [("integer", "copies", 3)])
            self.assertEqual(self.printed(job)[1], job_text * 3)

    def test_device_discovery_paths_keep_the_application_up(self):
        # Without an avahi daemon PAPPL's own listing aborts inside avahi.
        status, output = self.app.command("devices", "-o", "verbose")
        self.assertEqual(status, 0, output)
        # The page is an administrator's: asked for over the control socket.
        status, page = http_local(self.app.socket, "GET", "/addprinter", timeout=30)
        page = page.decode(errors="replace")
        self.assertEqual(status, 200)
        self.assertIn("Add Printer", page)
        self.assertTrue(self.app.alive())
        self.assert_good_job_prints()

    def test_file_device_and_copies_of_a_raster(self):
        data = pwg(pwg_page(812, 406, bytes([0] * 8 + [255] * 804)))
        job, _ = print_job(self.app, "file", data, "image/pwg-raster",
                           [("keyword", "media", "oe_4x2-label_4x2in"), ("integer", "copies", 2)])
        attributes, _ = self.printed(job, "file")
        self.assertEqual(attributes["job-state"][0], 9, attributes)
        files = wait_until(lambda: os.listdir(self.file_dir))
        self.assertEqual(len(files), 1, files)
        written = open(os.path.join(self.file_dir, files[0]), "rb").read()
        self.assertTrue(written.startswith(b"N\r\nq812\r\nQ406,24\r\nS3\r\nH8\r\nGW0,0,1,64"))
        self.assertTrue(written.endswith(b"W1,2\r\n"), written[-20:])

    def test_bad_input_fails_or_clips_with_a_reason_and_the_next_job_prints(self):
        png = os.path.join(self.work, "truncated.png")
        draw_label(png, 812, 406)
        truncated = open(png, "rb").read()[:700]
        wide = pwg(pwg_page(32767, 40, bytes([0] * 812 + [0x80] * (32767 - 812))))
        cases = [
            ("truncated PNG", truncated, "image/png", 8, None),
            ("zero-sized page", pwg(pwg_page(0, 0, b"")), "image/pwg-raster", 8, None),
            ("raster of 32767 dots", wide, "image/pwg-raster", 9, "clipped"),
            ("page larger than the media", pwg(pwg_page(1600, 3000, bytes(1600))),
             "image/pwg-raster", 9, "clipped"),
        ]
        for name, data, document_format, state, message in cases:
            with self.subTest(name):
                job, answer = print_job(self.app, "label", data, document_format,
                                        [("keyword", "media", "oe_4x2-label_4x2in")])
                if job is None:
                    self.assertIn("status-message", answer)
                else:
                    attributes, printed = self.printed(job)
                    self.assertEqual(attributes["job-state"][0], state, attributes)
                    if state == 8:
                        reasons = attributes["job-state-reasons"]
                        self.assertTrue(any(r != "none" for r in reasons), reasons)
                    if message:
                        self.assertIn(message, attributes["job-state-message"][0])
                        # The label's width, never the raster's, reaches the printer.
                        self.assertTrue(printed.startswith(b"N\r\nq812\r\nQ406,24"))
                        self.assertIn(b"GW0,0,102,", printed)
                self.assert_good_job_prints()

    def test_a_document_that_ends_early_is_aborted_as_damaged(self):
        png = os.path.join(self.work, "whole.png")
        draw_label(png, 812, 406)
        jpeg = os.path.join(self.work, "whole.jpg")
        Image.open(png).convert("L").save(jpeg, dpi=(203, 203))
        jpeg_data = open(jpeg, "rb").read()
        scan = jpeg_data.index(b"\xff\xda")  # the scan's header, then its data
        scan_header = scan + 2 + int.from_bytes(jpeg_data[scan + 2:scan + 4], "big")
        png_data = open(png, "rb").read()
        idat = png_data.index(b"IDAT")
        idat_length = int.from_bytes(png_data[idat - 4:idat], "big")
        page = pwg(pwg_page(812, 406, bytes([0] * 100 + [255] * 712)))
        cases = [
            ("JPEG cut after its header", jpeg_data[:scan_header], "image/jpeg"),
            ("PWG raster of 10 bytes", page[:10], "image/pwg-raster"),
            ("PWG page cut 10 bytes into its lines", page[:4 + 1796 + 10], "image/pwg-raster"),
            ("PNG cut in its image data", png_data[:idat + 4 + idat_length // 2], "image/png"),
        ]
        for name, data, document_format in cases:
            with self.subTest(name):
                seen = self.vp.last_job()
                job, answer = print_job(self.app, "label", data, document_format,
                                        [("keyword", "media", "oe_4x2-label_4x2in")])
                self.assertIsNotNone(job, answer)
                attributes, _ = self.printed(job)
                self.assertEqual(attributes["job-state"][0], 8, attributes)
                self.assertIn("document-format-error", attributes["job-state-reasons"])
                printed = [self.vp.job_bytes(n) for n in range(seen + 1, self.vp.last_job() + 1)]
                self.assertEqual([p for p in printed if p], [], "a damaged document printed")
                self.assert_good_job_prints()

    def test_repeated_requested_attributes_cost_no_more_than_one(self):
        from printer_app_support import _attribute, ipp_post, ipp_request

        def get_attributes(repeats):
            body = ipp_request(0x000B, self.app.uri("label"))[:-1]
            body += _attribute("keyword", "requested-attributes", "all")
            body += _attribute("keyword", "", "all") * (repeats - 1) + b"\x03"
            return ipp_post(self.app.port, "/ipp/print/label", body, timeout=120)
        once_status, once = get_attributes(1)
        # 12 KB of request: minutes of the server's time when each repeat costs its own.
        status, answer = get_attributes(4000)
        self.assertEqual((once_status, status), (0, 0))
        self.assertEqual(set(answer), set(once))
        self.assertGreater(len(answer), 50)
        self.assert_good_job_prints()

    def test_a_client_that_stops_sending(self):
        import socket
        from printer_app_support import ipp_request
        body = ipp_request(0x0002, self.app.uri("label"), document_format="image/pwg-raster")
        page = pwg(pwg_page(812, 406, bytes(812)))
        with socket.create_connection(("127.0.0.1", self.app.port)) as s:
            s.sendall(b"POST /ipp/print/label HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      b"Content-Type: application/ipp\r\nContent-Length: %d\r\n\r\n"
                      % (len(body) + len(page)) + body + page[:len(page) // 3])
        job = wait_until(lambda: newest_job(self.app, "label"))
        attributes = wait_job_done(self.app, "label", job)
        self.assertEqual(attributes["job-state"][0], 8, attributes)
        self.assert_good_job_prints()

    def test_a_job_of_10000_pages(self):
        page = pwg_page(406, 1, bytes(406), total_pages=10000)
        job, _ = print_job(self.app, "label", b"RaS2" + page * 10000, "image/pwg-raster",
                           [("keyword", "media", "oe_2x1-label_2x1in")])
        attributes, data = self.printed(job)
        self.assertEqual(attributes["job-state"][0], 9, attributes)
        self.assertEqual(data.count(b"W1,1\r\n"), 10000)
        self.assert_good_job_prints()


if __name__ == "__main__":
    unittest.main()
