/*
 * A small host for the tests that run several processes on one spool directory.
 *   label_host PRINTER TAG COUNT   prints COUNT labels tagged TAG; exits 0 when every label
 *                                  printed, else 1 after telling the failing code on stderr
 *   label_host PRINTER hold        starts a label, tells "held" on stdout, then waits for the
 *                                  end of stdin and ends without closing the port
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velnor.h"

/* The label the tests expect: "N", three text lines, "W1,1". */
static int print_one(const char* tag, int index) {
  char text[64];
  int result = VLN_ClearBuffer();
  for (int line = 0; line < 3 && result == 0; ++line) {
    snprintf(text, sizeof text, "%s-%d-%d", tag, index, line);
    result = VLN_DrawText(10, 10 + 30 * line, 0, 1, 1, 1, 'N', text);
  }
  return result != 0 ? result : VLN_PrintLabel(1, 1);
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int result = OpenPort(argv[1]);
  if (result != 0) {
    fprintf(stderr, "OpenPort: %d\n", result);
    return 1;
  }
  if (strcmp(argv[2], "hold") == 0) {
    result = VLN_ClearBuffer();
    if (result == 0) result = VLN_DrawText(10, 10, 0, 1, 1, 1, 'N', "held");
    printf("%s\n", result == 0 ? "held" : "failed");
    fflush(stdout);
    while (getchar() != EOF) {
    }
    return 0;
  }
  if (argc < 4) return 2;
  const int count = atoi(argv[3]);
  for (int index = 0; index < count; ++index) {
    result = print_one(argv[2], index);
    if (result != 0) {
      fprintf(stderr, "label %d: %d\n", index, result);
      return 1;
    }
  }
  ClosePort();
  return 0;
}
