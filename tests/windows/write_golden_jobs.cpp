// Writes every golden job of the preview as DIR/NAME.DPI.prn, for velnor-preview.exe to render
// under wine and the result to be compared with the goldens of the Linux build.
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
    const std::string path =
        std::string(argv[1]) + "/" + job.name + "." + std::to_string(job.dpi) + ".prn";
    std::ofstream out(path, std::ios::binary);
    out << job.job;
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
