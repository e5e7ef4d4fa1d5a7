// Writes the golden jobs into a directory as the fuzz target's starting corpus, each with the
// leading byte that the target reads as resolution and chunking.
#include <cstdio>
#include <fstream>
#include <string>

#include "golden_jobs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  for (const velnor::testing::GoldenJob& job : velnor::testing::golden_jobs()) {
    std::ofstream out(std::string(argv[1]) + "/" + job.name + ".prn", std::ios::binary);
    out << static_cast<char>(job.dpi == 300 ? 0x87 : 0x07) << job.job;
    if (!out) return 1;
  }
  return 0;
}
