// The Java binding: a refused call throws a VelnorException naming the function, the code, its
// name and message and the printer; a printer that cannot be opened throws too; a number with two
// meanings is named by the function; text the encoding lacks is refused, not changed.
//   java VelnorJavaTest OUTPUT_FILE
import velnor.LabelPrinter;
import velnor.ResultCode;
import velnor.VelnorException;

public class VelnorJavaTest {
    static int failures;

    static void expect(boolean ok, String what) {
        if (ok) return;
        System.err.println("FAILED: " + what);
        failures++;
    }

    public static void main(String[] args) {
        String printerName = "file:" + args[0];
        try (LabelPrinter printer = new LabelPrinter(printerName)) {
            try {
                printer.text(10, 10, "two\r\nlines");
                expect(false, "text with a line end was taken");
            } catch (VelnorException e) {
                expect(e.function().equals("VLN_DrawText"), "function " + e.function());
                expect(e.code() == ResultCode.VLN_E_TEXT_REFUSED.code(), "code " + e.code());
                expect(e.resultCode() == ResultCode.VLN_E_TEXT_REFUSED, "name " + e.resultCode());
                expect(e.printer().equals(printerName), "printer " + e.printer());
                expect(e.getMessage().equals("VLN_DrawText failed: -3003 VLN_E_TEXT_REFUSED: "
                    + ResultCode.VLN_E_TEXT_REFUSED.message() + " (printer \"" + printerName
                    + "\")"), "message " + e.getMessage());
            }
            try {
                printer.text(10, 10, "\u20ac 5");
                expect(false, "a character Latin-1 lacks was taken");
            } catch (IllegalArgumentException e) {
                expect(e.getMessage().contains("ISO-8859-1"), "refusal " + e.getMessage());
            }
            printer.text(10, 10, "Gr\u00fc\u00dfe", 'A', 0, 1, 1, false);
            printer.pdf417(200, 100, "PDF", 150, 100, 1);
            printer.bitmap(300, 10, 1, new byte[] {0x0F, 0x00});
            printer.graphic(300, 40, "LOGO");
            printer.raw(new byte[] {';', ' ', 'r', 'a', 'w', 0, '\r', '\n'});
            printer.print(1, 2);
        }
        try (LabelPrinter printer = new LabelPrinter("file:/nonexistent/label.prn")) {
            expect(false, "a printer in a missing directory was opened: " + printer.name());
        } catch (VelnorException e) {
            expect(e.function().equals("OpenPort")
                && e.resultCode() == ResultCode.VLN_E_PRINTER_OPEN_FAILED,
                "open failure " + e.getMessage());
        }
        expect(ResultCode.of("Pulse", -1100) == ResultCode.VLN_E_RAW_TOO_LONG, "Pulse's -1100");
        expect(ResultCode.of("ChangeCopies", -1100) == ResultCode.VLN_E_PRINT_FILE_NO_BD_TAG,
            "ChangeCopies' -1100");
        expect(ResultCode.of("VLN_DrawText", 12345) == null, "an unknown code has a row");
        if (failures > 0) System.exit(1);
        System.out.println("the Java binding printed and refused as expected");
    }
}
