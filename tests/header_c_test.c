/* Compiles the public header as C and calls into the shared library as a C host does. */
#include "velnor.h"

#include <stdio.h>

int main(void) {
  int (VLN_CALL *get)(void) = GetErrState;
  if (get() != 0) {
    fprintf(stderr, "GetErrState in a fresh process: %d\n", get());
    return 1;
  }
  if (VLN_ClearBuffer() != -3201) {
    fprintf(stderr, "VLN_ClearBuffer on a closed port did not return -3201\n");
    return 1;
  }
  puts("velnor.h compiles as C " VELNOR_VERSION_STRING);
  return 0;
}
