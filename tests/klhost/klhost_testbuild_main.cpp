// klhost's test build: the shipped program with its run hooks set from the
// environment. Only the tests run it; it is neither installed nor shipped.
#include "tests/klhost/test_hooks.h"
#include "tools/klhost/command/options.h"
#include "tools/klhost/command_line.h"

int main(int argc, char** argv) {
  std::string output;
  try {
    output = klhost::parseOptions(std::vector<std::string>(argv + 1, argv + argc)).output;
  } catch (const klhost::UsageError&) {
    // The run itself reports it.
  }
  return klhost::runCommandLine(argc, argv, klhost::testHooksFromEnvironment(output));
}
