// The bundled sample photo (600 x 400) as the tests' photo: at its own
// size or enlarged to w x h by repeating its pixels.
#pragma once

#include <string>

#include "platform/host/filter_host.h"
#include "tools/klhost/images/image_io.h"
#include "tools/klhost/run/host_run.h"

namespace kltest {

inline host::HostImage samplePhoto(int32_t w, int32_t h) {
  const host::HostImage s = klhost::toHostImage(klhost::readImage(std::string(KL_SOURCE_DIR) + "/samples/coffee.png"));
  host::HostImage im = host::HostImage::make(w, h, 3, 8);
  for (int32_t y = 0; y < im.height; ++y)
    for (int32_t x = 0; x < im.width; ++x)
      for (int c = 0; c < 3; ++c) im.setSample(x, y, c, s.sample(x * s.width / w, y * s.height / h, c));
  return im;
}

}  // namespace kltest
