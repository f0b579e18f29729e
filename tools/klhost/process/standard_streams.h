// Standard input, output and error that were closed when klhost started
// are opened on /dev/null: otherwise the next file klhost opens would take
// their number, and a message meant for standard error would land in it (an
// output's temporary file, say).
#pragma once

namespace klhost {

// Returns the streams that were closed, as bits 1 << descriptor.
int keepStandardStreamsOpen();

}  // namespace klhost
