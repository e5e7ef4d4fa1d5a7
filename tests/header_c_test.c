/* Compiles the public header as C and calls into the shared library as a C host does. */
#include <stdio.h>
#include <string.h>

#include "velnor.h"

/* The code table a C host can build from the header alone. */
#define VLN_ROW(code, name, message, functions) {code, #name, message, functions},
static const struct {
  int code;
  const char* name;
  const char* message;
  const char* functions;
} code_rows[] = {VLN_RESULT_CODES(VLN_ROW)};

int main(void) {
  size_t i;
  int named = 0;
  int(VLN_CALL * get)(void) = GetErrState;
  if (get() != 0) {
    fprintf(stderr, "GetErrState in a fresh process: %d\n", get());
    return 1;
  }
  if (VLN_ClearBuffer() != VLN_E_CLEAR_BUFFER_NOT_OPEN) {
    fprintf(stderr, "VLN_ClearBuffer on a closed port did not return its not-open code\n");
    return 1;
  }
  for (i = 0; i < sizeof code_rows / sizeof code_rows[0]; ++i) {
    if (code_rows[i].code == VLN_E_CLEAR_BUFFER_NOT_OPEN &&
        strcmp(code_rows[i].name, "VLN_E_CLEAR_BUFFER_NOT_OPEN") == 0 &&
        strcmp(code_rows[i].functions, "VLN_ClearBuffer") == 0 && code_rows[i].message[0] != 0)
      ++named;
  }
  if (named != 1) {
    fprintf(stderr, "VLN_RESULT_CODES lacks the row of VLN_E_CLEAR_BUFFER_NOT_OPEN\n");
    return 1;
  }
  puts("velnor.h compiles as C " VELNOR_VERSION_STRING);
  return 0;
}
