// The EXIF Orientation of a picture (1 to 8: how its stored rows are to be
// turned or mirrored to show it upright), applied to its samples.
#pragma once

#include "tools/klhost/images/file_image.h"

namespace klhost {

// Whether an orientation swaps the picture's width and height (5 to 8).
inline bool orientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// The picture as it is shown: its samples turned or mirrored so the stored
// picture of `orientation` stands upright; 1 (or any value outside 1 to 8)
// leaves it as it is. The samples are copied once, to a buffer of their own
// size, and the old ones freed. A resolution of other spacings across and
// down swaps them where the sides swap.
void makeUpright(FileImage& image, int orientation);

}  // namespace klhost
