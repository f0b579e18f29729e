// klhost: the photo-host stand-in that runs the filter plug-in on image files.
#include "tools/klhost/command_line.h"

int main(int argc, char** argv) { return klhost::runCommandLine(argc, argv); }
