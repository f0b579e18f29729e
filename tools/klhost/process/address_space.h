// Under an address-space limit (`ulimit -v`, RLIMIT_AS) a run must fit what
// it maps, not only what it holds: every thread maps a stack, and the C
// library's allocator reserves a heap of 64 MiB for each thread that
// allocates while others do (on 15 cores a run mapped 2.2 GiB for 0.3 GiB
// it held). Under such a limit klhost keeps the allocator to one heap,
// counts the stacks and the libraries it mapped in the up-front check, and
// sizes its own threads to what the limit leaves. Without a limit nothing
// here changes a run.
#pragma once

#include <cstdint>
#include <string>

namespace klhost {

// The address-space limit in bytes; 0 when there is none.
uint64_t addressSpaceLimit();

// Under a limit, the allocator's heaps held to one (the threads share it),
// so what is mapped follows what is held. Called before any thread starts.
void mapLittleMoreThanHeld();

// What the process maps now (its VmSize), in bytes; 0 when it cannot be read.
uint64_t addressSpaceMapped();

// The stack and guard page a new thread maps, in bytes.
uint64_t threadStackBytes();

// Of `wanted` threads that each take `perThread` bytes besides their stack,
// as many as half of the address space the limit leaves now, after
// `reserved` bytes still to be mapped, holds; at least one, and `wanted`
// without a limit.
unsigned threadsTheAddressSpaceHolds(unsigned wanted, uint64_t perThread, uint64_t reserved = 0);

// Under a limit, the engine's threads (OMP_NUM_THREADS's first number, else
// the processors this process may run on) held to what the address space left
// after `reserved` bytes holds with one tile in flight of `tileBytes` each
// (and the stacks of a tile's own team): `setThreads` (the OpenMP runtime's
// omp_set_num_threads, for the thread that runs the engine) is given the
// count. Nothing without a limit or without `setThreads`.
void holdEngineThreadsToTheAddressSpace(void (*setThreads)(int), uint64_t tileBytes, uint64_t reserved);

// "FILE needs about N GiB of address space to filter; the address-space
// limit (ulimit -v) allows M GiB"; empty when `need` is within `limit`.
std::string addressSpaceRefusal(const std::string& file, uint64_t need, uint64_t limit);

// A size in GiB as a person reads it: two figures below 10 GiB, whole ones
// above, and `moreDigits` digits more.
std::string gibText(uint64_t bytes, int moreDigits = 0);

// A need and what allows less than it, in GiB: as gibText gives them, with
// as many more digits as it takes for the two to differ.
void differingGibTexts(uint64_t need, uint64_t allowed, std::string& needText, std::string& allowedText);

}  // namespace klhost
