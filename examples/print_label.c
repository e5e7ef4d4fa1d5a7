/*
 * The sample host program: prints one label on the printer named on the command line
 * (default "file:label.prn", a file printer), using nothing but velnor.h.
 */
#include <stdio.h>

#include "velnor.h"

static int check(const char* call, int result) {
  if (result < 0) fprintf(stderr, "%s failed: %d (last error %d)\n", call, result, GetErrState());
  return result;
}

int main(int argc, char** argv) {
  const char* printer = argc > 1 ? argv[1] : "file:label.prn";
  int result = check("OpenPort", OpenPort(printer));
  if (result < 0) return 1;
  result = check("VLN_ClearBuffer", VLN_ClearBuffer());
  if (result == 0) result = check("VLN_WritePrinter", VLN_WritePrinter());
  ClosePort();
  if (result < 0) return 1;
  printf("velnor %s: submitted a label to %s\n", VELNOR_VERSION_STRING, printer);
  printf("sent: \"N\\r\\n\"\n");
  return 0;
}
