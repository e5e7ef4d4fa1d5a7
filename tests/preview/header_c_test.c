/* The preview header compiles as C, and a C host links the shared preview library. */
#include <stdio.h>
#include <string.h>

#include "velnor_preview.h"

int main(void) {
  static const char job[] = "N\r\nq16\r\nQ8,0\r\nLO0,0,8,8\r\nW1,1\r\n";
  VlnpPrinter* printer = vlnp_create(203, 0);
  VlnpLabel label;
  if (printer == NULL) return 1;
  if (vlnp_feed(printer, job, strlen(job)) != 0 || vlnp_end_job(printer) != 0) return 2;
  if (vlnp_label_count(printer) != 1 || vlnp_label(printer, 0, &label) != 0) return 3;
  if (label.width != 16 || label.stride != 2 || label.bits[0] != 0xFF || label.bits[1] != 0) {
    return 4;
  }
  vlnp_destroy(printer);
  printf("ok\n");
  return 0;
}
