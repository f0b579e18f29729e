// Runs a fuzz target over every file of its seed folder, so that each build
// checks the seeds (crash reproducers are kept there as seeds too).
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(FuzzSeeds, EverySeedRunsCleanly) {
  std::string folder = KL_FUZZ_SEEDS;
  DIR* d = opendir(folder.c_str());
  ASSERT_NE(d, nullptr) << "no seed folder " << folder;
  int seeds = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::ifstream in(folder + "/" + name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(name);
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    ++seeds;
  }
  closedir(d);
  EXPECT_GT(seeds, 0);
}
