// Built only by the layout test: the planes floor of the frame library must
// not see the graph floor above it, so this include has to fail.
#include "graph/frame.h"
