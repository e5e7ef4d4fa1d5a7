package velnor;

import java.nio.charset.Charset;
import java.nio.charset.CharsetEncoder;

/**
 * One open printer and its current label; every call checks its result and throws a
 * VelnorException on failure. The library serves one printer at a time in the process, so keep
 * one LabelPrinter open at a time (try-with-resources closes it).
 */
public final class LabelPrinter implements AutoCloseable {
    private static final VelnorLibrary LIB = Velnor.LIBRARY;
    private final String name;
    private boolean open;

    public LabelPrinter(String name) {
        this.name = name;
        check("OpenPort", LIB.OpenPort(encodable(name, "name")));
        open = true;
        check("VLN_ClearBuffer", LIB.VLN_ClearBuffer());
    }

    public String name() { return name; }

    private void check(String function, int result) {
        if (result != ResultCode.VLN_OK) throw new VelnorException(function, result, name);
    }

    // A character the encoding lacks is refused rather than sent as '?'.
    private static String encodable(String text, String what) {
        CharsetEncoder encoder = Charset.forName(Velnor.ENCODING).newEncoder();
        if (text != null && !encoder.canEncode(text)) {
            throw new IllegalArgumentException(what + " holds a character " + Velnor.ENCODING
                + " cannot encode: " + text);
        }
        return text;
    }

    private static int quarterTurns(int degrees) {
        if (degrees % 90 != 0 || degrees < 0 || degrees > 270) {
            throw new IllegalArgumentException("rotation: 0, 90, 180 or 270");
        }
        return degrees / 90;
    }

    /** Starts a new label (the one after a print starts by itself). */
    public LabelPrinter clear() {
        check("VLN_ClearBuffer", LIB.VLN_ClearBuffer());
        return this;
    }

    public LabelPrinter labelSize(int widthDots, int heightDots, int gapDots) {
        check("VLN_SetLabelWidth", LIB.VLN_SetLabelWidth(widthDots));
        check("VLN_SetLabelHeight", LIB.VLN_SetLabelHeight(heightDots, gapDots));
        return this;
    }

    /** Text in resident font 3, upright, unscaled. */
    public LabelPrinter text(int x, int y, String text) {
        return text(x, y, text, 3, 0, 1, 1, false);
    }

    /** Text in a resident font 1..5, or a soft font's letter ('A'..'Z'). */
    public LabelPrinter text(int x, int y, String text, int font, int rotation, int horizontal,
                             int vertical, boolean reverse) {
        check("VLN_DrawText", LIB.VLN_DrawText(x, y, quarterTurns(rotation), (byte) font,
            horizontal, vertical, (byte) (reverse ? 'R' : 'N'), encodable(text, "text")));
        return this;
    }

    /** A barcode with its text under it; type is text: "1" for Code 128, "E30" for EAN-13. */
    public LabelPrinter barcode(int x, int y, String type, String data, int height) {
        return barcode(x, y, type, data, height, 2, 4, true, 0);
    }

    public LabelPrinter barcode(int x, int y, String type, String data, int height, int narrow,
                                int wide, boolean readable, int rotation) {
        check("VLN_DrawBarcode", LIB.VLN_DrawBarcode(x, y, quarterTurns(rotation),
            encodable(type, "type"), narrow, wide, height, (byte) (readable ? 'B' : 'N'),
            encodable(data, "data")));
        return this;
    }

    public LabelPrinter box(int x, int y, int endX, int endY, int thickness) {
        check("VLN_DrawRectangle", LIB.VLN_DrawRectangle(x, y, thickness, endX, endY));
        return this;
    }

    public LabelPrinter bar(int x, int y, int width, int height) {
        check("VLN_DrawLineOr", LIB.VLN_DrawLineOr(x, y, width, height));
        return this;
    }

    /** A PDF417 symbol in a width x height box: security level 0..8, modules 2 x 4 dots. */
    public LabelPrinter pdf417(int x, int y, String data, int width, int height, int level) {
        check("VLN_DrawBar2D_Pdf417", LIB.VLN_DrawBar2D_Pdf417(x, y, width, height, level, 0, 2,
            4, 0, 0, 0, 0, encodable(data, "data")));
        return this;
    }

    /** Downloads the PCX file at path into the printer under name. */
    public LabelPrinter storeGraphic(String name, String path) {
        check("VLN_PcxGraphicsDownload",
            LIB.VLN_PcxGraphicsDownload(encodable(name, "name"), encodable(path, "path")));
        return this;
    }

    /** Places the graphic stored under name. */
    public LabelPrinter graphic(int x, int y, String name) {
        check("VLN_DrawPcxGraphics", LIB.VLN_DrawPcxGraphics(x, y, encodable(name, "name")));
        return this;
    }

    /** Rows of widthBytes bytes, most significant bit leftmost, a 0 bit black. */
    public LabelPrinter bitmap(int x, int y, int widthBytes, byte[] data) {
        if (widthBytes <= 0 || data.length % widthBytes != 0) {
            throw new IllegalArgumentException("data must be whole rows of widthBytes bytes");
        }
        check("VLN_DrawBinGraphics",
            LIB.VLN_DrawBinGraphics(x, y, widthBytes, data.length / widthBytes, data));
        return this;
    }

    /** Bytes of the printer's command language, appended unchanged. */
    public LabelPrinter raw(byte[] data) {
        check("Pulse", LIB.Pulse(data, data.length, 0));
        return this;
    }

    /** Prints the label once. */
    public LabelPrinter print() {
        return print(1, 1);
    }

    /** Prints the label: number labels, each copies times. */
    public LabelPrinter print(int number, int copies) {
        check("VLN_PrintLabel", LIB.VLN_PrintLabel(number, copies));
        return clear();
    }

    @Override
    public void close() {
        if (!open) return;
        open = false;
        LIB.ClosePort();
    }
}
