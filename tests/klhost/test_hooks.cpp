#include "tests/klhost/test_hooks.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "tests/klhost/test_signals.h"

namespace klhost {

namespace {

long envNumber(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::strtol(v, nullptr, 10) : 0;
}

}  // namespace

void testRecoveredAllocationFailure() {
  if (std::new_handler handler = std::get_new_handler()) {
    try {
      handler();
    } catch (const std::bad_alloc&) {
    }
  }
}

RunHooks testHooksFromEnvironment(const std::string& output) {
  RunHooks h;
  if (const long how = envNumber("KLHOST_TEST_TERMINATE_IN_CREATE"))
    h.inOutputCreate = how == 2 ? testTerminateInFileChangeThenFail : testTerminateInFileChange;
  // KLHOST_TEST_SIGNAL=SIG: the hooks that send a Ctrl-C in the read, the
  // filter and the encode send that signal instead.
  const int sig = envNumber("KLHOST_TEST_SIGNAL") ? int(envNumber("KLHOST_TEST_SIGNAL")) : SIGINT;
  if (envNumber("KLHOST_TEST_INTERRUPT_IN_READ")) h.inRead = [sig] { testSignalProcess(sig); };
  if (envNumber("KLHOST_TEST_INTERRUPT_BEFORE_FILTER")) h.beforeFilter = [] { testSignalProcess(SIGINT); };
  // With KLHOST_TEST_HOLD_AFTER_INTERRUPT=SECONDS the hook that sent the
  // Ctrl-C does not return for that long: the plug-in's call cannot finish
  // meanwhile.
  // With KLHOST_TEST_INTERRUPT_GROUP=1 the Ctrl-C goes to the process
  // group, as a terminal sends it (to the shell that started klhost too).
  const long hold = envNumber("KLHOST_TEST_HOLD_AFTER_INTERRUPT");
  const bool group = envNumber("KLHOST_TEST_INTERRUPT_GROUP") != 0;
  auto interrupt = [hold, group, sig] {
    testSignalProcess(sig, group);
    if (hold > 0) testHold(int(hold));
  };
  const long interruptAt = envNumber("KLHOST_TEST_INTERRUPT_AT_PROGRESS");
  const long recoveredNoMemory = envNumber("KLHOST_TEST_RECOVERED_NO_MEMORY");
  if (interruptAt || recoveredNoMemory == 1)
    h.atProgress = [=](long call) {
      if (call == interruptAt) interrupt();
      if (call == 1 && recoveredNoMemory == 1) testRecoveredAllocationFailure();
    };
  if (const long at = envNumber("KLHOST_TEST_INTERRUPT_AT_REQUEST"))
    h.atRequest = [=](long call) {
      if (call == at) interrupt();
    };
  if (recoveredNoMemory == 2) h.afterEncode = testRecoveredAllocationFailure;
  // Memory for this many PNG strips at once: a strip beyond fails as an
  // allocation would.
  if (const long strips = envNumber("KLHOST_TEST_ENCODE_MEMORY_FOR_STRIPS"))
    h.encodeMemoryFails = [strips](unsigned others) { return long(others) >= strips; };
  if (const long at = envNumber("KLHOST_TEST_INTERRUPT_IN_ENCODE"))
    h.atEncodeCheck = [at, sig](long check) {
      if (check == at) testSignalProcess(sig);
    };
  if (envNumber("KLHOST_TEST_EXIT_FROM_A_THREAD_IN_DIALOG")) h.atFirstDisplay = testExitFromAnotherThread;
  if (const long put = envNumber("KLHOST_TEST_FAIL_PUT")) h.failPutAt = int(put - 1);

  const char* moveTo = std::getenv("KLHOST_TEST_MOVE_OUTPUT_FOLDER_TO");
  const bool interruptAfter = envNumber("KLHOST_TEST_INTERRUPT_AFTER_FILTER") != 0;
  const int signalled = int(envNumber("KLHOST_TEST_SIGNAL_AFTER_FILTER"));
  const bool burn = envNumber("KLHOST_TEST_BURN_CPU_AFTER_FILTER") != 0;
  const long fault = envNumber("KLHOST_TEST_FAULT_AFTER_FILTER");
  const bool faultElsewhere = envNumber("KLHOST_TEST_FAULT_ON_ANOTHER_THREAD") != 0;
  if (moveTo || interruptAfter || signalled || burn || fault)
    h.afterFilter = [=, to = std::string(moveTo ? moveTo : "")] {
      if (!to.empty() && std::rename(output.substr(0, output.rfind('/')).c_str(), to.c_str()) != 0)
        std::fprintf(stderr, "klhost: test: cannot move the folder\n");
      if (interruptAfter) testSignalProcess(SIGINT);
      if (signalled) testSignalProcess(signalled);
      if (burn) testBurnProcessorTime();
      if (fault && faultElsewhere) std::thread([fault] { testFault(int(fault)); }).join();
      if (fault) testFault(int(fault));
    };
  if (const long how = envNumber("KLHOST_TEST_TERMINATE_IN_COMMIT")) h.inCommit = [how] { testTerminateInCommit(how); };
  h.noSignalThread = envNumber("KLHOST_TEST_NO_SIGNAL_THREAD") != 0;
  if (const char* bytes = std::getenv("KLHOST_TEST_MEMORY_ALLOWANCE")) h.memoryAllowance = std::strtoull(bytes, nullptr, 10);
  return h;
}

}  // namespace klhost
