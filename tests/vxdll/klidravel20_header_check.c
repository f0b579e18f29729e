/* The public header must compile as plain C: this file is built by the C
 * compiler and its one function is called from the exports test. */
#include "klidravel20.h"

int klHeaderCheckFieldCount(void) {
  klImageDesc d = {KL_RGB8, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  klDravelRGB2Proc entry = 0;
  klEffectParams p = {1, 0.5f, 100.0f, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1002, 0, 0, 0, 0, 0};
  (void)entry;
  (void)p;
  return (int)(sizeof d.format + sizeof d.inRowBytes + sizeof d.outRowBytes + sizeof d.width + sizeof d.height +
               sizeof d.scale) / 4 + 6; /* six 32-bit fields and six pointers */
}
