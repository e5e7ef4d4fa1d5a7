// The golden jobs: the sample shipping label and one small label per command family, shared
// by the golden test, the chunking test and the fuzz target's corpus.
#ifndef VELNOR_TESTS_PREVIEW_GOLDEN_JOBS_H_
#define VELNOR_TESTS_PREVIEW_GOLDEN_JOBS_H_

#include <string>
#include <vector>

namespace velnor::testing {

struct GoldenJob {
  std::string name;  // the golden is NAME.png, or NAME-1.png, NAME-2.png ... for several labels
  int dpi;
  std::string job;
};

const std::vector<GoldenJob>& golden_jobs();

// A one-bit PCX file (0 = black) of width × height dots with rows of width / 8 bytes, written
// here from the format alone: every byte as a run of one.
std::string pcx_file(int width, int height, const std::vector<unsigned char>& rows);

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_PREVIEW_GOLDEN_JOBS_H_
