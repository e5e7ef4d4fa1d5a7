#!/usr/bin/env python3
"""Draws the small pictures of docs/reference.md, one per command family, through the Python
binding and the preview library of a build:

  scripts/reference-pictures.py BUILD_DIR      (e.g. build/plain)

Review the changed pictures (git diff shows them as changed binaries; open them) before you
commit them, as with every golden image.
"""

import os
import pathlib
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
IMAGES = ROOT / "docs" / "images"


def labels(velnor, workdir):
    label = velnor.Label
    fonts = label().size(400, 150)
    for font, y in zip(range(1, 6), (8, 26, 48, 74, 100)):
        fonts.text(8, y, f"Font {font}" if font < 5 else "FONT 5", font=font)
    fonts.text(200, 8, "x2", font=3, horizontal=2, vertical=2)
    fonts.text(300, 8, "Rev", font=3, reverse=True)
    turned = label().size(300, 200)
    # Each turned about its own (x, y), all four around the label's middle.
    for rotation, (x, y) in zip((0, 90, 180, 270), ((160, 110), (140, 110), (140, 90),
                                                    (160, 90))):
        turned.text(x, y, f"R{rotation}", font=3, rotation=rotation)
    barcodes = (label().size(400, 170)
                .barcode(10, 10, "VELNOR-01", type="1", height=60, narrow=2)
                .barcode(10, 100, "400638133393", type="E30", height=40, narrow=2))
    pdf417 = label().size(400, 80).pdf417(10, 10, "velnor: PDF417 symbol", width=380,
                                            height=130, level=2, module_width=2,
                                            module_height=6)
    lines = (label().size(300, 150)
             .box(10, 10, 290, 140, thickness=4)
             .text(30, 30, "XOR", font=4, horizontal=2)
             .bar(20, 42, 200, 20)
             .white_bar(40, 30, 8, 40)
             .diagonal(20, 100, 280, 130, thickness=3))
    # A checkerboard of 8-dot squares, 4 bytes (32 dots) wide: a 0 bit is black.
    bitmap = b"".join(bytes([0x00, 0xFF, 0x00, 0xFF] if (row // 8) % 2 == 0 else
                            [0xFF, 0x00, 0xFF, 0x00]) for row in range(32))
    bitmaps = label().size(200, 52).bitmap(10, 10, 4, bitmap).text(60, 16, "GW", font=4)
    graphics = (label().size(400, 100)
                .truetype(10, 10, "Stored graphic", face="DejaVu Sans", height=-40,
                          graphic_name="REFTT"))
    # A field names a variable or counter outside its quotes: the text carries the quotes.
    form = label().size(400, 90).store_form("REF", label()
                                            .variable(0, 10, prompt="Name?")
                                            .counter(0, 3, step="+1", prompt="Number?")
                                            .text(10, 10, 'Name: "V00"', font=3)
                                            .text(10, 50, 'No. "C0"', font=3))
    form.recall_form("REF").raw(b"?\r\nJ. Smith\r\n7\r\n")
    upside_down = label().size(300, 80).direction("B").text(10, 10, "Z B", font=4)
    return {"fonts": fonts, "rotations": turned, "barcodes": barcodes, "pdf417": pdf417,
            "lines": lines, "bitmap": bitmaps, "stored-graphic": graphics, "form": form,
            "direction": upside_down}


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = pathlib.Path(argv[1]).resolve()
    os.environ.setdefault("VELNOR_LIBRARY", str(build / "src" / "libvelnor.so.2"))
    os.environ.setdefault("VELNOR_PREVIEW_LIBRARY",
                          str(build / "src" / "preview" / "libvelnor-preview.so.1"))
    sys.path.insert(0, str(ROOT / "bindings" / "python"))
    import velnor
    IMAGES.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as workdir:
        os.chdir(workdir)
        for name, label in labels(velnor, workdir).items():
            (IMAGES / f"{name}.png").write_bytes(label.preview_png())
            print(f"wrote docs/images/{name}.png")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
