// Random jobs in random chunks through the network path: whatever arrives, and however it is
// split, the virtual printer prints what the preview library prints from the same bytes fed
// whole, and it keeps running.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "direct_render.h"
#include "golden_jobs.h"
#include "printer_process.h"
#include "support/port_fixture.h"

namespace velnor::testing {
namespace {

using nlohmann::json;
// Jobs that reach every kind of command: the goldens' jobs at the printer's resolution.
std::vector<std::string> seed_jobs() {
  std::vector<std::string> seeds;
  for (const GoldenJob& job : golden_jobs()) {
    if (job.dpi == 203) seeds.push_back(job.job);
  }
  return seeds;
}

std::string mutated(const std::string& seed, std::mt19937& random) {
  std::string job = seed;
  std::uniform_int_distribution<int> kind(0, 5);
  std::uniform_int_distribution<int> byte(0, 255);
  const auto at = [&](std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size == 0 ? 0 : size - 1)(random);
  };
  switch (kind(random)) {
    case 0:  // as it is
      break;
    case 1:  // cut short
      job.resize(at(job.size() + 1));
      break;
    case 2:  // bytes flipped
      for (int i = 0; i < 4 && !job.empty(); ++i)
        job[at(job.size())] = static_cast<char>(byte(random));
      break;
    case 3:  // a run of junk in the middle
      job.insert(at(job.size() + 1), std::string(1 + at(200), static_cast<char>(byte(random))));
      break;
    case 4:  // digits where numbers go
      for (char& c : job) {
        if (c >= '0' && c <= '9' && at(8) == 0) c = static_cast<char>('0' + at(10));
      }
      break;
    default:  // nothing but junk
      job.clear();
      for (std::size_t i = 1 + at(500); i > 0; --i) job.push_back(static_cast<char>(byte(random)));
      break;
  }
  return job;
}

std::vector<std::size_t> random_chunks(std::size_t size, std::mt19937& random) {
  std::vector<std::size_t> chunks;
  std::uniform_int_distribution<int> style(0, 2);
  const int chosen = style(random);
  for (std::size_t sent = 0; sent < size;) {
    std::size_t chunk = chosen == 0 ? 1 : 1 + random() % (chosen == 1 ? 16 : 700);
    chunks.push_back(chunk);
    sent += chunk;
  }
  return chunks;
}

// Every job the printer served, in order, against the same bytes fed whole to the preview.
void expect_served_as_fed_whole(PrinterProcess& printer, const std::vector<std::string>& jobs) {
  ASSERT_TRUE(printer.wait_for_jobs(jobs.size(), std::chrono::seconds(60)));
  const std::vector<RenderedJob> expected = render_directly(jobs);
  const json listed = printer.get_json("/api/jobs?limit=500");
  ASSERT_EQ(listed.size(), jobs.size());
  for (const json& job : listed) {
    const unsigned id = job["id"];
    SCOPED_TRACE("job " + std::to_string(id) + ": " + escaped(jobs[id - 1].substr(0, 200)));
    EXPECT_EQ(escaped(printer.get(job["raw"])), escaped(jobs[id - 1]));
    EXPECT_EQ(served_diagnostics(job), expected[id - 1].diagnostics);
    EXPECT_EQ(served_actions(job), expected[id - 1].actions);
    std::vector<std::string> pngs;
    for (const json& label : job["labels"]) {
      pngs.push_back(printer.get("/labels/" + label.get<std::string>() + ".png"));
    }
    EXPECT_EQ(pngs.size(), expected[id - 1].pngs.size());
    EXPECT_TRUE(pngs == expected[id - 1].pngs);
  }
}

// Jobs that once printed otherwise through the network path, each sent a byte at a time, in
// pieces of 7 bytes and whole.
TEST(ChunkingTest, JobsThatOnceDivergedPrintAsTheSameBytesFedWhole) {
  const std::vector<std::string> rows = {
      // A form's bad line after it printed more labels than the printer hands over at once:
      // its diagnostic names the label the job's last print makes.
      std::string(
          "FK\"CARD\"\r\nFS\"CARD\"\r\nVi0,8,L\r\n\"Name\"\r\nC0,3,R,+1\r\n,\"Serial\"\r\n\r\n"
          "N\r\nW300\r\nQ80,0\r\nT10,10,0,3,1,1,N,\xFDNAME \"V0\x05\"!\"\r\n"
          "T10,40,0,3,1,1,R,\"SERIAL \"C0\r\nFE\r\nFR\"CARD\"\r\n?\r\nAda\r\n7\r\nW3,2\r\n"),
  };
  PrinterProcess printer({"--max-labels", "1000000", "--max-kept", "4GiB"});
  ASSERT_TRUE(printer.running());
  std::vector<std::string> jobs;
  for (const std::string& job : rows) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, job.size()}) {
      ASSERT_TRUE(send_job(printer.tcp_port(), job,
                           std::vector<std::size_t>((job.size() + piece - 1) / piece, piece)));
      jobs.push_back(job);
    }
  }
  expect_served_as_fed_whole(printer, jobs);
  EXPECT_EQ(printer.stop(), 0);
}

TEST(ChunkingTest, RandomJobsInRandomChunksPrintAsTheSameBytesFedWhole) {
  // VELNOR_TEST_SEED replays a run.
  const char* replay = std::getenv("VELNOR_TEST_SEED");
  const unsigned seed = replay ? static_cast<unsigned>(std::stoul(replay)) : std::random_device()();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const std::vector<std::string> seeds = seed_jobs();

  // A mutated job may print thousands of labels: the store keeps them all, so that every
  // label can be compared.
  PrinterProcess printer({"--max-labels", "1000000", "--max-kept", "4GiB"});
  ASSERT_TRUE(printer.running());
  std::vector<std::string> jobs;
  for (int i = 0; i < 300; ++i) {
    std::string job = mutated(seeds[random() % seeds.size()], random);
    if (job.empty()) continue;  // an empty connection is no job
    ASSERT_TRUE(send_job(printer.tcp_port(), job, random_chunks(job.size(), random)));
    jobs.push_back(std::move(job));
  }
  expect_served_as_fed_whole(printer, jobs);
  EXPECT_EQ(printer.stop(), 0);
}

}  // namespace
}  // namespace velnor::testing
