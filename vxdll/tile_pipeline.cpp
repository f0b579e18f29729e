// Stand-in for the effect stages: leaves the planes as they came, so that the
// engine entry round-trips its input.
#include "vxdll/tile_pipeline.h"

void processTile(GIMG<float>*, GIMG<float>*, GIMG<float>*, int32_t, float, float, float, float, float, float,
                 float, float, float, float, float, int32_t, float, float, int32_t, float, float) {}
