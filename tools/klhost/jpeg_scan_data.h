// How much entropy-coded data a JPEG file holds: the bytes that can carry
// its blocks, as opposed to the tables, comments and application segments
// around them, which a file may hold in any amount.
#pragma once

#include <cstddef>
#include <cstdint>

namespace klhost {

// The data bytes of every scan of the JPEG file `file` (from its SOI),
// each counted from the end of its scan header to the marker that ends the
// scan: a stuffed 0xFF 0x00 pair counts as the one data byte it stands for,
// restart markers and the fill bytes before a marker count for nothing.
// The walk ends at EOI, at the end of the bytes, or where the segments
// break their structure (libjpeg then refuses the file itself).
uint64_t jpegEntropyCodedBytes(const uint8_t* file, size_t size);

}  // namespace klhost
