// The block SADs built for AVX2 (this file alone is compiled with -mavx2;
// sad_blocks.cpp calls it only on processors that have it).
#define VX_SAD_LANES avx2
#include "motion/sad_rows.h"
