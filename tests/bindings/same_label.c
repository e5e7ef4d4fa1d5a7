/*
 * Prints, through the C API alone, the label that the bindings' tests build through their own
 * layers, so that they can compare whole outputs:  same_label PRINTER PCX_PATH
 * Exit status 0 when every call succeeded; otherwise the failing call is named on stderr.
 */
#include <stdio.h>

#include "velnor.h"

/* Turns any nonzero result into 1, so that main can OR the outcomes together; a code such as -2896
   would otherwise mix its own bits into the exit status. */
static int failed(const char* call, int result) {
  if (result == 0) return 0;
  fprintf(stderr, "%s returned %d\n", call, result);
  return 1;
}

int main(int argc, char** argv) {
  /* Six bytes, matching the 2 and 3 passed to VLN_DrawBinGraphics (2 * 3 = 6). That call gets no
     length, so the array and the two numbers must change together. */
  static const unsigned char bitmap[] = {0x00, 0xFF, 0x0F, 0xF0, 0xAA, 0x55};
  int bad = 0;
  if (argc != 3) {
    fprintf(stderr, "usage: %s PRINTER PCX_PATH\n", argv[0]);
    return 2;
  }
  /* A failed opening ends the run here; later failures are gathered in bad, so one run names every
     call that went wrong. */
  if (failed("OpenPort", OpenPort(argv[1]))) return 1;
  bad |= failed("VLN_ClearBuffer", VLN_ClearBuffer());
  bad |= failed("VLN_SetLabelWidth", VLN_SetLabelWidth(812));
  bad |= failed("VLN_SetLabelHeight", VLN_SetLabelHeight(600, 24));
  bad |= failed("VLN_SetCoordinateOrigin", VLN_SetCoordinateOrigin(8, 4));
  bad |= failed("VLN_SetPrintSpeed", VLN_SetPrintSpeed(4));
  bad |= failed("VLN_SetDarkness", VLN_SetDarkness(10));
  bad |= failed("VLN_SetDirection", VLN_SetDirection('T'));
  /* The single byte E9, not a UTF-8 pair. The space after it ends the hex escape, which would
     otherwise take in the digits that follow. */
  bad |= failed("VLN_DrawText", VLN_DrawText(20, 10, 0, 3, 1, 1, 'N', "Caf\xe9 48"));
  bad |= failed("VLN_DrawText", VLN_DrawText(400, 10, 1, 'A', 2, 3, 'R', "Soft"));
  bad |= failed("VLN_DrawBarcode", VLN_DrawBarcode(20, 60, 0, "1", 2, 4, 80, 'B', "VELNOR-0001"));
  bad |=
      failed("VLN_DrawBarcode", VLN_DrawBarcode(20, 200, 2, "E30", 3, 6, 60, 'N', "4006381333931"));
  bad |= failed("VLN_DrawBar2D_Pdf417",
                VLN_DrawBar2D_Pdf417(400, 200, 300, 150, 2, 0, 3, 6, 0, 0, 0, 0, "Ship to: 1"));
  bad |= failed("VLN_DrawLineXor", VLN_DrawLineXor(10, 300, 700, 4));
  bad |= failed("VLN_DrawWhiteLine", VLN_DrawWhiteLine(12, 301, 100, 2));
  bad |= failed("VLN_DrawDiagonal", VLN_DrawDiagonal(10, 320, 3, 200, 400));
  bad |= failed("VLN_DrawRectangle", VLN_DrawRectangle(5, 5, 2, 800, 590));
  bad |= failed("VLN_DrawBinGraphics", VLN_DrawBinGraphics(600, 320, 2, 3, bitmap));
  /* Stored as LOGO first, because the next call draws the picture by that name alone; VLN_PrintPCX
     below takes the path itself. */
  bad |= failed("VLN_PcxGraphicsDownload", VLN_PcxGraphicsDownload("LOGO", argv[2]));
  bad |= failed("VLN_DrawPcxGraphics", VLN_DrawPcxGraphics(600, 400, "LOGO"));
  bad |= failed("VLN_DrawTextTrueTypeW", VLN_DrawTextTrueTypeW(20, 450, 40, 0, "DejaVu Sans", 1,
                                                               700, 0, 0, 0, "TT1", "Grüße"));
  bad |= failed("VLN_PrintPCX", VLN_PrintPCX(700, 400, argv[2]));
  bad |= failed("VLN_PcxGraphicsDel", VLN_PcxGraphicsDel("OLD"));
  bad |= failed("VLN_FormDownload", VLN_FormDownload("FORM1"));
  bad |= failed("VLN_DefineVariable", VLN_DefineVariable(0, 12, 'N', "Name?"));
  bad |= failed("VLN_DefineCounter", VLN_DefineCounter(1, 4, 'R', "+1", "Start?"));
  bad |= failed("VLN_DrawText", VLN_DrawText(20, 520, 0, 2, 1, 1, 'N', "Form"));
  bad |= failed("VLN_FormEnd", VLN_FormEnd());
  /* Must name the form that VLN_FormEnd has just closed; the deletion after it names a different
     one. */
  bad |= failed("VLN_ExecForm", VLN_ExecForm("FORM1"));
  bad |= failed("VLN_FormDel", VLN_FormDel("FORM0"));
  bad |= failed("VLN_CutPage", VLN_CutPage(3));
  /* 7 counts the bytes of the text with its CR and LF, without the closing NUL. */
  bad |= failed("Pulse", Pulse("; raw\r\n", 7, 0));
  bad |= failed("VLN_PrintLabel", VLN_PrintLabel(1, 2));
  ClosePort();
  return bad;
}
