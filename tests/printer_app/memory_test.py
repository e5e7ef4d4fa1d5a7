"""A raster wider than the label, under valgrind: PAPPL's raster path dithers such a line
past its buffer when 1-bit output is forced; here it is fitted to the label (or cut to it under
print-scaling none), every write stays inside its block, and the next job prints."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from printer_app_support import (PrinterApp, VirtualPrinter, print_job, pwg, pwg_page,  # noqa
                                 wait_job_done)


class TooWideRasterTest(unittest.TestCase):
    def test_too_wide_8_bit_rasters_stay_inside_their_buffers(self):
        work = tempfile.mkdtemp(prefix="memory-")
        os.chmod(work, 0o777)  # the server's user writes the log
        log = os.path.join(work, "valgrind.log")
        vp = VirtualPrinter()
        app = PrinterApp(wrapper=["valgrind", "--log-file=" + log, "--error-limit=no"])
        try:
            app.add("label", vp.uri)
            media = [("keyword", "media", "oe_4x2-label_4x2in")]
            for width, scaling in ((1725, "auto"), (32767, "none")):
                with self.subTest(width=width, scaling=scaling):
                    data = pwg(pwg_page(width, 30, bytes([0] * 40 + [255] * (width - 80) +
                                                         [0] * 40)))
                    job, _ = print_job(app, "label", data, "image/pwg-raster",
                                       media + [("keyword", "print-scaling", scaling)])
                    attributes = wait_job_done(app, "label", job, limit=120)
                    self.assertEqual(attributes["job-state"][0], 9, attributes)
                    if scaling == "none":
                        self.assertIn("is cut to the label",
                                      attributes["job-state-message"][0])
            job, _ = print_job(app, "label", pwg(pwg_page(812, 10, bytes(812))),
                               "image/pwg-raster", media)
            self.assertEqual(wait_job_done(app, "label", job, limit=120)["job-state"][0], 9)
            self.assertTrue(app.alive())
        finally:
            app.stop()
            vp.stop()
        with open(log) as f:
            report = f.read()
        shutil.rmtree(work, ignore_errors=True)
        self.assertIn("ERROR SUMMARY", report)
        for kind in ("Invalid write", "Invalid read", "uninitialised"):
            self.assertNotIn(kind, report, report[-4000:])


if __name__ == "__main__":
    unittest.main()
