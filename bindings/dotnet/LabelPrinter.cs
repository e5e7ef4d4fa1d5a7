// VelnorException and the checked LabelPrinter over the generated declarations of Velnor.cs,
// which a project compiles together with this file.
using System;

namespace Velnor
{
    /// <summary>A velnor function failed: which one, its code, the code's name and message.</summary>
    public class VelnorException : Exception
    {
        public string Function { get; private set; }
        public int Code { get; private set; }
        public string CodeName { get; private set; }
        public string CodeMessage { get; private set; }

        public VelnorException(string function, int code)
            : base(Describe(function, code))
        {
            Function = function;
            Code = code;
            CodeName = ResultCodes.Name(function, code);
            CodeMessage = ResultCodes.Message(function, code);
        }

        private static string Describe(string function, int code)
        {
            string name = ResultCodes.Name(function, code) ?? "unknown code";
            string message = ResultCodes.Message(function, code) ?? "no message";
            return function + " failed: " + code + " " + name + ": " + message;
        }
    }

    /// <summary>
    /// One open printer and its current label; every call checks its result and throws a
    /// VelnorException on failure. The library serves one printer at a time, so keep one
    /// LabelPrinter open at a time. Text is passed in the ANSI code page on Windows and as
    /// UTF-8 under Mono: keep label text ASCII where both must agree.
    /// </summary>
    public sealed class LabelPrinter : IDisposable
    {
        private bool open;

        public LabelPrinter(string name)
        {
            Check("OpenPort", NativeMethods.OpenPort(name));
            open = true;
            Check("VLN_ClearBuffer", NativeMethods.VLN_ClearBuffer());
        }

        public static void Check(string function, int result)
        {
            if (result != ResultCodes.VLN_OK) throw new VelnorException(function, result);
        }

        /// <summary>Starts a new label (the one after a print starts by itself).</summary>
        public void Clear() { Check("VLN_ClearBuffer", NativeMethods.VLN_ClearBuffer()); }

        public void LabelSize(int widthDots, uint heightDots, uint gapDots)
        {
            Check("VLN_SetLabelWidth", NativeMethods.VLN_SetLabelWidth(widthDots));
            Check("VLN_SetLabelHeight", NativeMethods.VLN_SetLabelHeight(heightDots, gapDots));
        }

        /// <summary>Text in a resident font 1..5 (or a soft font letter as its byte).</summary>
        public void Text(int x, int y, string text, byte font = 3, int rotation = 0,
                         int horizontal = 1, int vertical = 1, bool reverse = false)
        {
            Check("VLN_DrawText", NativeMethods.VLN_DrawText(x, y, rotation / 90, font,
                horizontal, vertical, (byte)(reverse ? 'R' : 'N'), text));
        }

        public void Barcode(int x, int y, string type, string data, int height, int narrow = 2,
                            int wide = 4, bool readable = true, int rotation = 0)
        {
            Check("VLN_DrawBarcode", NativeMethods.VLN_DrawBarcode(x, y, rotation / 90, type,
                narrow, wide, height, (byte)(readable ? 'B' : 'N'), data));
        }

        public void Box(int x, int y, int endX, int endY, int thickness)
        {
            Check("VLN_DrawRectangle",
                  NativeMethods.VLN_DrawRectangle(x, y, thickness, endX, endY));
        }

        public void Bar(int x, int y, int width, int height)
        {
            Check("VLN_DrawLineOr", NativeMethods.VLN_DrawLineOr(x, y, width, height));
        }

        public void Pdf417(int x, int y, string data, int width, int height, int level = 0,
                           int moduleWidth = 2, int moduleHeight = 4, int rotation = 0)
        {
            Check("VLN_DrawBar2D_Pdf417", NativeMethods.VLN_DrawBar2D_Pdf417(x, y, width, height,
                level, 0, moduleWidth, moduleHeight, 0, 0, 0, rotation / 90, data));
        }

        /// <summary>A black bar drawn exclusive-or over what is there.</summary>
        public void XorBar(int x, int y, int width, int height)
        {
            Check("VLN_DrawLineXor", NativeMethods.VLN_DrawLineXor(x, y, width, height));
        }

        public void WhiteBar(int x, int y, int width, int height)
        {
            Check("VLN_DrawWhiteLine", NativeMethods.VLN_DrawWhiteLine(x, y, width, height));
        }

        public void Diagonal(int x, int y, int endX, int endY, int thickness)
        {
            Check("VLN_DrawDiagonal", NativeMethods.VLN_DrawDiagonal(x, y, thickness, endX, endY));
        }

        /// <summary>Rows of widthBytes bytes, most significant bit leftmost, a 0 bit black.</summary>
        public void Bitmap(int x, int y, int widthBytes, byte[] data)
        {
            if (widthBytes <= 0 || data.Length % widthBytes != 0)
                throw new ArgumentException("data must be whole rows of widthBytes bytes");
            Check("VLN_DrawBinGraphics", NativeMethods.VLN_DrawBinGraphics(x, y, widthBytes,
                data.Length / widthBytes, data));
        }

        /// <summary>Downloads the PCX file at path into the printer under name.</summary>
        public void StoreGraphic(string name, string path)
        {
            Check("VLN_PcxGraphicsDownload", NativeMethods.VLN_PcxGraphicsDownload(name, path));
        }

        public void Graphic(int x, int y, string name)
        {
            Check("VLN_DrawPcxGraphics", NativeMethods.VLN_DrawPcxGraphics(x, y, name));
        }

        /// <summary>Bytes of the printer's command language, appended unchanged.</summary>
        public void Raw(byte[] data)
        {
            Check("Pulse", NativeMethods.Pulse(data, data.Length, 0));
        }

        /// <summary>Prints the label: number labels, each copies times.</summary>
        public void Print(uint number = 1, uint copies = 1)
        {
            Check("VLN_PrintLabel", NativeMethods.VLN_PrintLabel(number, copies));
            Clear();
        }

        public void Dispose()
        {
            if (!open) return;
            open = false;
            NativeMethods.ClosePort();
        }
    }
}
