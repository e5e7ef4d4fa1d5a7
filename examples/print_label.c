/*
 * The sample host program: prints one shipping label on the printer named on the command line
 * (default "file:label.prn", a file printer), using nothing but velnor.h, then shows the bytes
 * it sent.
 */
#include <stdio.h>

#include "velnor.h"

static int failed = 0;

static void check(const char* call, int result) {
  if (result < 0) {
    fprintf(stderr, "%s failed: %d (last error %d)\n", call, result, GetErrState());
    failed = 1;
  }
}

static void show_escaped(const unsigned char* bytes, long count) {
  long i;
  for (i = 0; i < count; ++i) {
    const int c = bytes[i];
    if (c == '\r') {
      printf("\\r");
    } else if (c == '\n') {
      printf("\\n");
    } else if (c == '"' || c == '\\') {
      printf("\\%c", c);
    } else if (c < 0x20 || c >= 0x7F) {
      printf("\\x%02X", c);
    } else {
      putchar(c);
    }
  }
}

/* The spool file stays on disk after printing until ClosePort: it holds what was sent. Lines
 * are shown escaped; a long one (the downloaded graphic) shows its two ends only. */
static void show_sent(void) {
  enum { kHead = 48, kTail = 32, kLong = 160 };
  static unsigned char sent[1 << 16];
  FILE* spool = fopen("velnortemp.prn", "rb");
  long size;
  long start = 0;
  long i;
  if (spool == NULL) return;
  size = (long)fread(sent, 1, sizeof sent, spool);
  fclose(spool);
  printf("sent:\n");
  for (i = 0; i < size; ++i) {
    if (sent[i] != '\n' && i + 1 < size) continue;
    printf("  \"");
    if (i + 1 - start > kLong) {
      show_escaped(sent + start, kHead);
      printf("\" ...%ld bytes... \"", i + 1 - start - kHead - kTail);
      show_escaped(sent + i + 1 - kTail, kTail);
    } else {
      show_escaped(sent + start, i + 1 - start);
    }
    printf("\"\n");
    start = i + 1;
  }
}

int main(int argc, char** argv) {
  const char* printer = argc > 1 ? argv[1] : "file:label.prn";
  int result = OpenPort(printer);
  check("OpenPort", result);
  if (result < 0) return 1;
  check("VLN_ClearBuffer", VLN_ClearBuffer());

  /* A 4 x 3 inch label at 203 dpi with a 24-dot gap. */
  check("VLN_SetLabelWidth", VLN_SetLabelWidth(812));
  check("VLN_SetLabelHeight", VLN_SetLabelHeight(609, 24));
  check("VLN_SetDarkness", VLN_SetDarkness(10));
  check("VLN_SetPrintSpeed", VLN_SetPrintSpeed(4));

  /* The resident fonts 1 to 5 are in every printer; a soft font needs a download first. */
  check("VLN_DrawRectangle", VLN_DrawRectangle(10, 10, 3, 800, 598));
  check("VLN_DrawText", VLN_DrawText(30, 30, 0, 2, 1, 1, 'N', "FROM: Velnor Labels, Dock 4"));
  check("VLN_DrawText", VLN_DrawText(30, 70, 0, 4, 2, 2, 'N', "SHIP TO: J. Smith"));
  check("VLN_DrawText", VLN_DrawText(30, 130, 0, 3, 1, 1, 'N', "12 Harbour Road, Porttown"));
  check("VLN_DrawLineOr", VLN_DrawLineOr(10, 170, 790, 3));
  check("VLN_DrawText", VLN_DrawText(30, 190, 0, 3, 1, 1, 'N', "ORDER 2026-0042"));
  check("VLN_DrawText", VLN_DrawText(560, 190, 0, 4, 1, 1, 'R', " 1.2 KG "));
  check("VLN_DrawBarcode", VLN_DrawBarcode(30, 240, 0, "1", 2, 4, 120, 'B', "SHP0042000123"));
  check("VLN_DrawLineXor", VLN_DrawLineXor(10, 400, 790, 3));
  check("VLN_DrawBar2D_Pdf417",
        VLN_DrawBar2D_Pdf417(30, 420, 500, 160, 3, 0, 2, 6, 0, 0, 0, 0,
                             "SHP0042000123|J. Smith|12 Harbour Road|Porttown|1.2KG"));
  check("VLN_DefineCounter", VLN_DefineCounter(0, 4, 'R', "+1", "Parcel number"));
  check("VLN_DrawText", VLN_DrawText(600, 440, 0, 3, 2, 2, 'N', "BOX"));
  /* TrueType text, rendered by the library and sent as a stored graphic. */
  check("VLN_DrawTextTrueTypeW", VLN_DrawTextTrueTypeW(560, 250, -40, 0, "DejaVu Sans", 1, 700, 0,
                                                       0, 0, "FRAGILE", "Fragile"));

  result = VLN_PrintLabel(1, 1);
  check("VLN_PrintLabel", result);
  if (result == 0 && !failed) {
    printf("velnor %s: submitted a label to %s\n", VELNOR_VERSION_STRING, printer);
    show_sent();
  }
  ClosePort();
  return failed ? 1 : 0;
}
