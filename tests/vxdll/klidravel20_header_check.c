/* The public header must compile as plain C: this file is built by the C
 * compiler and its one function is called from the exports test. */
#include "klidravel20.h"

int klHeaderCheckFieldCount(void) {
  klImageDesc d = {KL_RGB8, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  klDravelRGB2Proc entry = 0;
  (void)entry;
  return (int)(sizeof d.format + sizeof d.inRowBytes + sizeof d.outRowBytes + sizeof d.width + sizeof d.height +
               sizeof d.scale) / 4 + 6; /* six 32-bit fields and six pointers */
}
