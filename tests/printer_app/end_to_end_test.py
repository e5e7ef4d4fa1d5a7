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


def setup_lines(width, height, gap=24, darkness=8, speed=3):
    """The commands that start every label the application sends."""
    return (b"N\r\nq%d\r\nQ%d,%d\r\nR0,0\r\nZT\r\nS%d\r\nH%d\r\n"
            % (width, height, gap, speed, darkness))


def figure(name, value):
    """An acceptance figure, shown with the test's output."""
    print("figure: %s: %s" % (name, value), file=sys.stderr)


def black_dots(picture, box=None):
    """The black dots of a picture (or of its box left, top, right, bottom)."""
    image = picture.convert("1")
    if box:
        image = image.crop(box)
    return sum(1 for v in image.getdata() if v == 0)


def decode(picture):
    found = zxingcpp.read_barcode(picture.convert("L"))
    return found.text if found else None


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
        # Under the sanitizers, the server's own errors and leaks end the run.
        for report in ("AddressSanitizer", "runtime error:", "LeakSanitizer"):
            if report in output:
                raise AssertionError("velnor-printer-app: %s\n%s" % (report, output))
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
        if attributes["job-state"][0] == 9 and printer != "file":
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
        self.assert_same_bytes(printed, setup_lines(812, 406) + bands + b"W1,1\r\n")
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
        self.assertTrue(written.startswith(setup_lines(812, 406) + b"GW0,0,1,64"), written[:60])
        self.assertTrue(written.endswith(b"W1,2\r\n"), written[-20:])

    def test_bad_input_fails_or_clips_with_a_reason_and_the_next_job_prints(self):
        png = os.path.join(self.work, "truncated.png")
        draw_label(png, 812, 406)
        truncated = open(png, "rb").read()[:700]
        wide = pwg(pwg_page(32767, 40, bytes([0] * 812 + [0x80] * (32767 - 812))))
        cases = [
            ("truncated PNG", truncated, "image/png", 8, None),
            ("zero-sized page", pwg(pwg_page(0, 0, b"")), "image/pwg-raster", 8, None),
            # Larger than the label under print-scaling auto: fitted, whole.
            ("raster of 32767 dots", wide, "image/pwg-raster", 9, "fitted"),
            ("page larger than the media", pwg(pwg_page(1600, 3000, bytes(1600))),
             "image/pwg-raster", 9, "fitted"),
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
                        # The label's width, never the raster's, reaches the printer, and
                        # no band reaches past it.
                        self.assertTrue(printed.startswith(b"N\r\nq812\r\nQ406,24"))
                        self.assertNotIn(b"GW0,0,102,", printed)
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


    # ---- What users print, row by row ---------------------------------------------------

    def print_and_picture(self, data, document_format, attributes=(), printer="label"):
        job, answer = print_job(self.app, printer, data, document_format, list(attributes))
        self.assertIsNotNone(job, answer)
        done, printed = self.printed(job, printer)
        self.assertEqual(done["job-state"][0], 9, done)
        return printed, Image.open(self.vp.picture(self.vp_seen))

    def test_an_image_at_the_printers_resolution_prints_dot_for_dot(self):
        # The README's sample label: 812 x 609 dots with no resolution in the file, printed as
        # "velnor-printer-app submit" does, with the printer's defaults (4x6 in, scaling auto).
        path = os.path.join(self.work, "sample.png")
        drawn = draw_label(path, 812, 609)
        drawn.save(path)  # no pHYs
        printed, picture = self.print_and_picture(open(path, "rb").read(), "image/png")
        self.assertEqual(picture.size, (812, 1218))
        top = (1218 - 609) // 2
        placed = picture.convert("1").crop((0, top, 812, top + 609))
        differing = sum(1 for a, b in zip(placed.getdata(), drawn.getdata()) if (a == 0) != (b == 0))
        outside = black_dots(picture) - black_dots(placed)
        figure("812x609 PNG at 203 dpi on 4x6: dots differing, dots outside", (differing, outside))
        self.assertEqual((differing, outside), (0, 0))

    def test_orientation_turns_the_page_then_fits_it_whole(self):
        # The README's sample label again, turned: 609 x 812 dots fit the 4x6 label as they are.
        path = os.path.join(self.work, "turn.png")
        drawn = draw_label(path, 812, 609)
        drawn.save(path)  # no pHYs
        data = open(path, "rb").read()
        for orientation, turn in ((4, Image.ROTATE_90), (5, Image.ROTATE_270)):
            with self.subTest(orientation=orientation):
                _, picture = self.print_and_picture(
                    data, "image/png", [("enum", "orientation-requested", orientation)])
                turned = drawn.transpose(turn)
                left, top = (812 - 609) // 2, (1218 - 812) // 2
                placed = picture.convert("1").crop((left, top, left + 609, top + 812))
                differing = sum(1 for a, b in zip(placed.getdata(), turned.getdata())
                                if (a == 0) != (b == 0))
                figure("orientation %d: dots of the page lost or moved, barcode" % orientation,
                       (differing, decode(picture)))
                self.assertEqual(differing, 0)
                self.assertEqual(black_dots(picture), black_dots(drawn))
                self.assertEqual(decode(picture), BARCODE)

    def test_no_dot_on_white_under_any_dither(self):
        path = os.path.join(self.work, "photo.png")
        drawn = draw_label(path, 812, 406)
        jpeg = os.path.join(self.work, "photo.jpg")
        drawn.convert("L").save(jpeg, quality=92, dpi=(203, 203))
        media = ("keyword", "media", "oe_4x2-label_4x2in")
        cases = [
            ("JPEG", open(jpeg, "rb").read(), "image/jpeg", [media]),
            ("JPEG, print-quality high", open(jpeg, "rb").read(), "image/jpeg",
             [media, ("enum", "print-quality", 5)]),
            ("PNG, content photo", open(path, "rb").read(), "image/png",
             [media, ("keyword", "print-content-optimize", "photo")]),
        ]
        # White dots of the label outside every 8x8 block of the JPEG that holds a black one
        # (inside, its ringing makes white gray).
        from PIL import ImageFilter
        white = [v == 255 for v in drawn.convert("L").filter(ImageFilter.MinFilter(17)).getdata()]
        for name, data, document_format, attributes in cases:
            with self.subTest(name):
                _, picture = self.print_and_picture(data, document_format, attributes)
                extra = sum(1 for w, v in zip(white, picture.convert("1").getdata())
                            if w and v == 0)
                figure("%s: black dots on white, barcode" % name, (extra, decode(picture)))
                self.assertEqual(extra, 0)
                self.assertEqual(decode(picture), BARCODE)

    def test_darkness_and_speed_span_the_printers_range(self):
        page = pwg(pwg_page(406, 20, bytes(406)))
        media = ("keyword", "media", "oe_2x1-label_2x1in")
        levels = []
        for darkness in (-100, -50, 0, 50, 100):
            printed, _ = self.print_and_picture(page, "image/pwg-raster",
                                                [media, ("integer", "print-darkness", darkness)])
            levels.append(int(printed.split(b"\r\nH")[1].split(b"\r\n")[0]))
        figure("print-darkness -100/-50/0/50/100", levels)
        self.assertEqual(levels, [0, 4, 8, 11, 15])
        speeds = []
        for speed in (1, 2, 6):
            printed, _ = self.print_and_picture(page, "image/pwg-raster",
                                                [media, ("integer", "print-speed", speed * 2540)])
            speeds.append(int(printed.split(b"\r\nS")[1].split(b"\r\n")[0]))
        self.assertEqual(speeds, [1, 2, 6])

    def test_copies_of_an_image_are_sent_once(self):
        path = os.path.join(self.work, "copies.png")
        draw_label(path, 812, 406)
        data = open(path, "rb").read()
        media = ("keyword", "media", "oe_4x2-label_4x2in")
        once, _ = self.print_and_picture(data, "image/png", [media])
        thrice, _ = self.print_and_picture(data, "image/png", [media, ("integer", "copies", 3)])
        figure("copies=3 of a PNG: bytes against one copy", (len(thrice), len(once)))
        self.assertEqual(thrice, once[:-len(b"W1,1\r\n")] + b"W1,3\r\n")

    def test_unsupported_values_are_not_taken_in_silence(self):
        import struct
        from printer_app_support import _attribute
        # media-col { media-type continuous }: the printer holds labels with gaps only.
        member = (b"\x4a\x00\x00" + struct.pack(">H", 10) + b"media-type" +
                  b"\x44\x00\x00" + struct.pack(">H", 10) + b"continuous")
        media_col = (b"\x34" + struct.pack(">H", 9) + b"media-col" + b"\x00\x00" + member +
                     b"\x37\x00\x00\x00\x00")
        from printer_app_support import ipp_post, ipp_request
        body = ipp_request(0x0002, self.app.uri("label"), document_format="image/pwg-raster")
        body = body[:-1] + b"\x02" + media_col + b"\x03" + pwg(pwg_page(812, 10, bytes(812)))
        status, answer = ipp_post(self.app.port, "/ipp/print/label", body)
        job = answer.get("job-id", [None])[0]
        state = None
        if status < 0x400 and job is not None:
            state = wait_job_done(self.app, "label", job)
        figure("media-type=continuous: status, job state",
               (hex(status), state and (state["job-state"][0], state["job-state-reasons"])))
        self.assertTrue(status >= 0x400 or status == 0x0001 or
                        (state is not None and state["job-state"][0] != 9), (status, state))
        # A gap outside the language's 16..240 dots is dropped, and said so.
        body = ipp_request(0x0002, self.app.uri("label"), document_format="image/pwg-raster",
                           job_attributes=[("keyword", "media", "oe_2x1-label_2x1in"),
                                           ("integer", "label-gap-dots", 5)])
        status, answer = ipp_post(self.app.port, "/ipp/print/label",
                                  body + pwg(pwg_page(406, 10, bytes(406))))
        figure("label-gap-dots=5: status", hex(status))
        self.assertEqual(status, 0x0001, answer)
        done, printed = self.printed(answer["job-id"][0])
        self.assertTrue(printed.startswith(setup_lines(406, 203)), printed[:60])
        # label-mode-configured=peel-off: no command of the language peels a label off.
        code, output = ipptool(self.app.uri("label"), "set-label-mode.test", mode="peel-off",
                               status="client-error-attributes-or-values-not-supported")
        figure("label-mode-configured=peel-off refused", code == 0)
        self.assertEqual(code, 0, output)
        self.assert_good_job_prints()

    def test_label_features_are_kept_and_become_the_printers_commands(self):
        self.app.add("features", self.vp.uri)
        code, output = ipptool(self.app.admin_uri("features"), "set-label-defaults.test", mode="cutter",
                               cut=3, gap=40, direction="bottom-first", darkness=100,
                               speed=5 * 2540, left=100, top=200)
        self.assertEqual(code, 0, output)
        expected = (b"N\r\nq812\r\nQ406,40\r\nR8,16\r\nZB\r\nS5\r\nH15\r\nCT3\r\n")
        page = pwg(pwg_page(812, 406, bytes([0] * 8 + [255] * 804)))
        media = ("keyword", "media", "oe_4x2-label_4x2in")
        printed, _ = self.print_and_picture(page, "image/pwg-raster", [media], "features")
        self.assertTrue(printed.startswith(expected), printed[:60])
        # A job's own values win over the printer's.
        printed, _ = self.print_and_picture(
            page, "image/pwg-raster",
            [media, ("integer", "label-gap-dots", 20), ("keyword", "label-direction", "top-first")],
            "features")
        self.assertTrue(printed.startswith(b"N\r\nq812\r\nQ406,20\r\nR8,16\r\nZT\r\n"), printed[:60])

    def test_printer_defaults_set_over_ipp_are_kept(self):
        from printer_app_support import ipp_post, ipp_request
        app = PrinterApp()
        try:
            app.add("kept", self.vp.uri)
            # Over TCP the printing defaults page takes a password (-o auth-service): the
            # defaults are set over the control socket here.
            code, output = ipptool(app.admin_uri("kept"), "set-label-defaults.test", mode="cutter",
                                   cut=3, gap=40, direction="bottom-first", darkness=100,
                                   speed=5 * 2540, left=100, top=200)
            self.assertEqual(code, 0, output)
            app.stop(keep=True)
            app = PrinterApp(directory=app.dir)
            attributes = ipp_post(app.port, "/ipp/print/kept",
                                  ipp_request(0x000B, app.uri("kept")))[1]
            kept = {name: attributes.get(name, [None])[0] for name in (
                "printer-darkness-configured", "print-speed-default", "label-mode-configured",
                "label-gap-dots-default", "label-cut-every-default", "label-direction-default")}
            self.assertEqual(kept, {"printer-darkness-configured": 100,
                                    "print-speed-default": 5 * 2540,
                                    "label-mode-configured": "cutter",
                                    "label-gap-dots-default": 40, "label-cut-every-default": 3,
                                    "label-direction-default": "bottom-first"})
            before = self.vp.last_job()
            job, _ = print_job(app, "kept", pwg(pwg_page(812, 406, bytes([0] * 8 + [255] * 804))),
                               "image/pwg-raster", [("keyword", "media", "oe_4x2-label_4x2in")])
            self.assertEqual(wait_job_done(app, "kept", job)["job-state"][0], 9)
            newest = wait_until(lambda: self.vp.last_job() > before and self.vp.last_job())
            type(self).vp_seen = newest
            printed = self.vp.job_bytes(newest)
            self.assertTrue(printed.startswith(
                b"N\r\nq812\r\nQ406,40\r\nR8,16\r\nZB\r\nS5\r\nH15\r\nCT3\r\n"), printed[:60])
        finally:
            app.stop()

    def test_test_page_from_the_web_page(self):
        import http.client
        import re
        connection = http.client.HTTPConnection("127.0.0.1", self.app.port, timeout=30)
        connection.request("GET", "/label")
        page = connection.getresponse().read().decode(errors="replace")
        connection.close()
        session = re.search(r'name="session" value="([^"]+)"', page)
        self.assertIsNotNone(session, page[-2000:])
        before = self.vp.last_job()
        body = "session=%s&action=print-test-page" % session.group(1)
        connection = http.client.HTTPConnection("127.0.0.1", self.app.port, timeout=30)
        connection.request("POST", "/label", body,
                           {"Content-Type": "application/x-www-form-urlencoded"})
        answer = connection.getresponse().read().decode(errors="replace")
        connection.close()
        self.assertIn("Test page printed", answer)
        newest = wait_until(lambda: self.vp.last_job() > before and self.vp.last_job())
        self.assertIsNotNone(newest)
        type(self).vp_seen = newest
        picture = Image.open(self.vp.picture(newest))
        self.assertEqual(picture.size, (812, 1218))
        self.assertEqual(decode(picture), "VELNOR-TEST")
        # The box at the label's edges.
        ink = picture.convert("1")
        for x, y in ((0, 0), (811, 0), (0, 1217), (811, 1217), (406, 1), (1, 609)):
            self.assertEqual(ink.getpixel((x, y)), 0, (x, y))

    def test_icons_and_a_quiet_start(self):
        import urllib.request
        from printer_app_support import ipp_post, ipp_request
        attributes = ipp_post(self.app.port, "/ipp/print/label",
                              ipp_request(0x000B, self.app.uri("label")))[1]
        icons = attributes.get("printer-icons", [])
        self.assertEqual(len(icons), 3, icons)
        with urllib.request.urlopen(icons[-1].replace("ipp://", "http://")) as answer:
            icon = Image.open(__import__("io").BytesIO(answer.read()))
        self.assertEqual((icon.size, icon.mode), ((512, 512), "LA"))
        noise = [line for line in self.app.log_text().splitlines()
                 if line.startswith(("E [", "W [")) and "[Job " not in line]
        figure("errors and warnings at start", len(noise))
        self.assertEqual(noise, [])


if __name__ == "__main__":
    unittest.main()
