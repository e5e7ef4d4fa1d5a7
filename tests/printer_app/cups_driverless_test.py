"""PDFs printed through a private CUPS daemon's driverless queue on the printer application,
the queue made as the README says (-m everywhere and nothing else): what reaches the printer
is the page whole on the label chosen, dot for dot as Ghostscript renders the PDF at 203 dpi,
with its barcode decodable."""

import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image
import zxingcpp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from end_to_end_test import BARCODE, draw_label, figure  # noqa: E402
from printer_app_support import (CupsDaemon, PrinterApp, VirtualPrinter, ipptool,  # noqa: E402
                                 wait_until)

HERE = os.path.dirname(os.path.abspath(__file__))


def ghostscript(pdf, out):
    """The PDF's first page as Ghostscript renders it at 203 dpi, one bit a dot (images not
    interpolated, as CUPS's filter renders them)."""
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOINTERPOLATE",
                    "-sDEVICE=pnggray",
                    "-r203", "-dFirstPage=1", "-dLastPage=1", "-o", out, pdf], check=True)
    return Image.open(out).convert("L").point(lambda v: 0 if v <= 127 else 255).convert("1")


def agreement(picture, reference):
    """The share of the label's dots on which both agree, and of the black ones."""
    a = list(picture.convert("1").getdata())
    b = list(reference.getdata())
    same = sum(1 for x, y in zip(a, b) if (x == 0) == (y == 0))
    black = sum(1 for x, y in zip(a, b) if x == 0 or y == 0)
    both = sum(1 for x, y in zip(a, b) if x == 0 and y == 0)
    return round(same / len(a), 4), round(both / black, 4) if black else 1.0


def chromium_pdf(work):
    """A 4x6 in shipping label as a browser prints it: text and a barcode image."""
    symbol = os.path.join(work, "symbol.png")
    subprocess.run(["zint", "-b", "20", "--data=" + BARCODE, "--height=50", "--notext",
                    "-o", symbol], check=True)
    data = base64.b64encode(open(symbol, "rb").read()).decode()
    html = os.path.join(work, "label.html")
    with open(html, "w") as f:
        f.write("<!doctype html><style>@page{size:4in 6in;margin:0}body{margin:0}"
                "div{position:absolute;left:0.3in;font:28px DejaVu Sans}"
                "img{position:absolute;left:0.3in;top:1.5in;image-rendering:pixelated}</style>"
                "<div style='top:0.3in'>SHIP TO: VELNOR 42</div>"
                "<div style='top:0.8in'>Dock 4, J. Smith</div>"
                "<img src='data:image/png;base64,%s'>" % data)
    pdf = os.path.join(work, "chromium.pdf")
    subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                    "--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + html],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120,
                   check=True)
    return pdf


def pillow_pdf(work, name, width, height, top):
    image = Image.new("1", (width, height), 1)
    image.paste(draw_label(os.path.join(work, name + ".png"), 812, 406)
                .crop((0, 0, width, min(height, 406))), (0, top))
    pdf = os.path.join(work, name + ".pdf")
    image.save(pdf, resolution=203)
    return pdf


@unittest.skipUnless(os.geteuid() == 0, "the private CUPS daemon runs its jobs as lp")
class CupsDriverlessTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="cups-driverless-")
        os.chmod(cls.work, 0o755)  # the filters read the PDFs as lp
        cls.vp = VirtualPrinter()
        cls.app = PrinterApp()
        cls.cups = None
        cls.app.add("label", cls.vp.uri)
        cls.cups = CupsDaemon()
        # As the README adds it.
        status, output = cls.cups.run("lpadmin", "-p", "label", "-E", "-v",
                                      "ipp://127.0.0.1:%d/ipp/print/label" % cls.app.port,
                                      "-m", "everywhere")
        assert status == 0, output
        cls.seen = 0

    @classmethod
    def tearDownClass(cls):
        if cls.cups:
            cls.cups.stop()
        cls.app.stop()
        cls.vp.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def lp(self, pdf, *options):
        """Prints through the queue; the bytes and the picture of the label that arrived."""
        os.chmod(pdf, 0o644)
        status, output = self.cups.run("lp", "-d", "label", *options, pdf)
        self.assertEqual(status, 0, output)
        arrived = wait_until(lambda: self.vp.last_job() > self.seen and self.vp.last_job(), 60)
        self.assertTrue(arrived, self.cups.error_log()[-3000:] + self.app.log_text()[-3000:])
        type(self).seen = arrived
        return self.vp.job_bytes(arrived), Image.open(self.vp.picture(arrived))

    def test_the_generated_ppd_lists_its_default_size(self):
        # cupsd writes the PPD it makes after lpadmin has its answer.
        path = os.path.join(self.cups.root, "ppd", "label.ppd")
        self.assertTrue(wait_until(lambda: os.path.exists(path), 30), self.cups.error_log())
        with open(path, errors="replace") as f:
            ppd = f.read()
        default = re.search(r"^\*DefaultPageSize: (\S+)", ppd, re.M).group(1)
        sizes = re.findall(r"^\*PageSize ([^/:]+)", ppd, re.M)
        figure("the PPD's default page size, and its sizes", (default, sizes))
        self.assertEqual(default, "4x6")
        self.assertIn(default, sizes)

    def test_4x6_pdfs_print_whole_dot_for_dot(self):
        # LibreOffice's PDF is a fixture made once from its source beside it:
        # soffice --headless --convert-to pdf libreoffice-4x6.fodt (LibreOffice 7.4, Debian 12).
        libreoffice = os.path.join(self.work, "libreoffice-4x6.pdf")
        shutil.copy(os.path.join(HERE, "data", "libreoffice-4x6.pdf"), libreoffice)
        pdfs = [("a 4x6 PDF", pillow_pdf(self.work, "pillow", 812, 1218, 400)),
                ("Chromium's 4x6 PDF", chromium_pdf(self.work)),
                ("LibreOffice's 4x6 PDF", libreoffice)]
        cases = [(name, pdf, ()) for name, pdf in pdfs]
        # fit scales a 4x6 page to the 4x6 label's printable area: all of it, less 1/100 mm.
        cases.append(("a 4x6 PDF, print-scaling fit", pdfs[0][1], ("-o", "print-scaling=fit")))
        for name, pdf, options in cases:
            with self.subTest(name):
                data, picture = self.lp(pdf, *options)
                reference = ghostscript(pdf, pdf + ".png")
                agree = agreement(picture, reference) if picture.size == reference.size else None
                found = zxingcpp.read_barcode(picture.convert("L"))
                figure("%s: label, agreement with Ghostscript (all, black), barcode" % name,
                       (picture.size, agree, found.text if found else None))
                self.assertTrue(data.startswith(b"N\r\nq812\r\nQ1218,24\r\n"), data[:40])
                # CUPS sends the queue's pages as Apple raster, which its Ghostscript renders
                # with the PPD's imageable area as the page's margins: the 1/100 mm margin
                # moves edges by a twelfth of a dot, and a few edge dots fall the other way.
                self.assertGreaterEqual(agree[0], 0.998)
                self.assertGreaterEqual(agree[1], 0.98)
                self.assertEqual(found.text if found else None, BARCODE)

    def test_media_per_job_chooses_the_label(self):
        cases = [("oe_4x2-label_4x2in", pillow_pdf(self.work, "4x2", 812, 406, 0), (812, 406)),
                 ("oe_2x1-label_2x1in", pillow_pdf(self.work, "2x1", 406, 203, 0), (406, 203))]
        for media, pdf, size in cases:
            with self.subTest(media):
                data, picture = self.lp(pdf, "-o", "media=" + media)
                figure("-o media=%s: label" % media, picture.size)
                self.assertEqual(picture.size, size)
                self.assertTrue(data.startswith(b"N\r\nq%d\r\nQ%d,24\r\n" % size), data[:40])

    def test_darkness_and_speed_through_cups(self):
        # CUPS 2.4's driverless queue passes only the attributes its PPD maps; print-darkness
        # and print-speed are none of them, so the job arrives with the printer's defaults.
        pdf = pillow_pdf(self.work, "dark", 812, 1218, 0)
        data, _ = self.lp(pdf, "-o", "print-darkness=100", "-o", "print-speed=15240")
        figure("lp -o print-darkness=100 -o print-speed=15240 arrives with", data[16:40])
        self.assertIn(b"\r\nS3\r\nH8\r\n", data)
        # The printer's defaults, set over IPP, reach every job the queue sends.
        code, output = ipptool(self.app.admin_uri("label"), "set-darkness-speed.test", darkness=100,
                               speed=5 * 2540)
        self.assertEqual(code, 0, output)
        data, _ = self.lp(pdf)
        self.assertIn(b"\r\nS5\r\nH15\r\n", data)
        code, output = ipptool(self.app.admin_uri("label"), "set-darkness-speed.test", darkness=50,
                               speed=3 * 2540)
        self.assertEqual(code, 0, output)


if __name__ == "__main__":
    unittest.main()
