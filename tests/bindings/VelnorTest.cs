// The .NET binding under Mono: a label printed through LabelPrinter to a file printer, compared
// whole, and a refused argument caught as a VelnorException with its name and message.
//   mono VelnorTest.exe OUTPUT_FILE
using System;
using System.IO;
using System.Text;
using Velnor;

static class VelnorTest
{
    static int failures;

    static void Expect(bool ok, string what)
    {
        if (ok) return;
        Console.Error.WriteLine("FAILED: " + what);
        failures++;
    }

    static int Main(string[] args)
    {
        string output = args[0];
        using (var printer = new LabelPrinter("file:" + output))
        {
            printer.LabelSize(400, 300, 24);
            printer.Text(10, 10, "Hello", font: 2, rotation: 90, reverse: true);
            printer.Barcode(10, 60, "1", "VELNOR-1", 80);
            printer.Box(0, 0, 399, 299, 3);
            printer.Pdf417(200, 100, "PDF", 150, 100, level: 1);
            printer.XorBar(0, 150, 400, 4);
            printer.WhiteBar(10, 151, 20, 2);
            printer.Diagonal(0, 160, 399, 299, 2);
            printer.Bitmap(300, 10, 1, new byte[] { 0x0F, 0x00 });
            printer.Graphic(300, 40, "LOGO");
            printer.Raw(Encoding.ASCII.GetBytes("; raw\0\r\n"));
            printer.Print(1, 2);

            try
            {
                printer.Text(10, 10, new string('x', 96));
                Expect(false, "text of 96 bytes was taken");
            }
            catch (VelnorException e)
            {
                Expect(e.Function == "VLN_DrawText", "function " + e.Function);
                Expect(e.Code == ResultCodes.VLN_E_TEXT_REFUSED, "code " + e.Code);
                Expect(e.CodeName == "VLN_E_TEXT_REFUSED", "name " + e.CodeName);
                Expect(e.Message == "VLN_DrawText failed: " + ResultCodes.VLN_E_TEXT_REFUSED +
                       " VLN_E_TEXT_REFUSED: " +
                       ResultCodes.Message("VLN_DrawText", ResultCodes.VLN_E_TEXT_REFUSED),
                       "message " + e.Message);
            }
        }
        string expected = "N\r\nq400\r\nQ300,24\r\nT10,10,1,2,1,1,R,\"Hello\"\r\n" +
                          "B10,60,0,1,2,4,80,B,\"VELNOR-1\"\r\nX0,0,3,399,299\r\n" +
                          "b200,100,P,150,100,s1,c0,x2,y4,r0,l0,t0,o0,\"PDF\"\r\n" +
                          "LE0,150,400,4\r\nLW10,151,20,2\r\nLS0,160,2,399,299\r\n" +
                          "GW300,10,1,2\x0F\x00GG300,40,\"LOGO\"\r\n; raw\0\r\nW1,2\r\n";
        string written = Encoding.GetEncoding(28591).GetString(File.ReadAllBytes(output));
        Expect(written == expected, "printed bytes: " + written.Replace("\r\n", "|"));

        // One number, two meanings: the function decides which name it has.
        Expect(ResultCodes.VLN_E_RAW_TOO_LONG == ResultCodes.VLN_E_PRINT_FILE_NO_BD_TAG,
               "one number for both");
        Expect(ResultCodes.Name("Pulse", ResultCodes.VLN_E_RAW_TOO_LONG) == "VLN_E_RAW_TOO_LONG",
               "Pulse's name");
        Expect(ResultCodes.Name("ChangeCopies", ResultCodes.VLN_E_RAW_TOO_LONG) ==
               "VLN_E_PRINT_FILE_NO_BD_TAG", "ChangeCopies' name");
        if (failures == 0) Console.WriteLine("the .NET binding printed and refused as expected");
        return failures == 0 ? 0 : 1;
    }
}
