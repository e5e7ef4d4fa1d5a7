"""A PDF printed through a private CUPS daemon's driverless queue on the printer application
reaches the printer as its commands, with its barcode decodable."""

import os
import shutil
import sys
import tempfile
import unittest

from PIL import Image
import zxingcpp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from end_to_end_test import BARCODE, draw_label  # noqa: E402
from printer_app_support import CupsDaemon, PrinterApp, VirtualPrinter, wait_until  # noqa


@unittest.skipUnless(os.geteuid() == 0, "the private CUPS daemon runs its jobs as lp")
class CupsDriverlessTest(unittest.TestCase):
    def test_pdf_through_a_driverless_queue(self):
        work = tempfile.mkdtemp(prefix="cups-driverless-")
        os.chmod(work, 0o755)  # the filters read the PDF as lp
        vp = VirtualPrinter()
        app = PrinterApp()
        cups = None
        try:
            app.add("label", vp.uri)
            cups = CupsDaemon()
            # The PPD that "everywhere" makes offers its default 4x6 size beside 4x6.Borderless
            # only, so the default is named.
            status, output = cups.run("lpadmin", "-p", "label", "-E", "-v",
                                      "ipp://127.0.0.1:%d/ipp/print/label" % app.port,
                                      "-m", "everywhere", "-o", "PageSize-default=4x6")
            self.assertEqual(status, 0, output)
            image = Image.new("1", (812, 1218), 1)
            image.paste(draw_label(os.path.join(work, "label.png"), 812, 406), (0, 400))
            pdf = os.path.join(work, "label.pdf")
            image.save(pdf, resolution=203)
            os.chmod(pdf, 0o644)
            status, output = cups.run("lp", "-d", "label", pdf)
            self.assertEqual(status, 0, output)
            self.assertTrue(wait_until(lambda: vp.last_job() >= 1, 60),
                            cups.error_log()[-3000:] + app.log_text()[-3000:])
            data = vp.job_bytes(1)
            self.assertTrue(data.startswith(b"N\r\nq812\r\nQ1218,24\r\n"), data[:40])
            picture = Image.open(vp.picture(1)).convert("L")
            self.assertEqual(zxingcpp.read_barcode(picture).text, BARCODE)
            self.assertTrue(app.alive())
        finally:
            if cups:
                cups.stop()
            app.stop()
            vp.stop()
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
