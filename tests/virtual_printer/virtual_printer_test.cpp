// The virtual printer end to end: velnor-preview --listen/--http as a process of its own, fed by
// the driver library and by raw connections, read back through its JSON API.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "direct_render.h"
#include "golden_jobs.h"
#include "preview_support.h"
#include "printer_process.h"
#include "support/port_fixture.h"
#include "support/posix/cups_daemon.h"
#include "support/posix/real_port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

using nlohmann::json;
using namespace std::string_literals;

const std::string kSmallLabel = "N\r\nq400\r\nQ120,24\r\nLO10,10,200,40\r\nW1,1\r\n";

// A job of the API by id; null when not listed.
json job_of(const PrinterProcess& printer, unsigned id) {
  for (const json& job : printer.get_json("/api/jobs")) {
    if (job["id"] == id) return job;
  }
  return nullptr;
}

// The PNGs served for a job's labels, in label order.
std::vector<std::string> served_pngs(const PrinterProcess& printer, const json& job) {
  std::vector<std::string> pngs;
  for (const json& id : job["labels"]) {
    pngs.push_back(printer.get("/labels/" + id.get<std::string>() + ".png"));
  }
  return pngs;
}

// The messages of a job that concern the job as a whole (its bounds), not a line of it.
std::vector<std::string> job_notes(const json& job) {
  std::vector<std::string> notes;
  for (const json& diagnostic : job["diagnostics"]) {
    if (diagnostic["line"].is_null()) notes.push_back(diagnostic["message"]);
  }
  return notes;
}

std::vector<std::string> event_messages(const PrinterProcess& printer) {
  std::vector<std::string> messages;
  const json state = printer.get_json("/api/state");
  for (const json& event : state["events"]) {
    messages.push_back(event["message"]);
  }
  return messages;
}

// A served label's dots, and a golden's.
Dots served_dots(const PrinterProcess& printer, const std::string& id) {
  // In the test's own current directory: tests run side by side.
  const std::string path = std::filesystem::current_path() / ("served-" + id + ".png");
  write_file(path, printer.get("/labels/" + id + ".png"));
  Dots dots;
  EXPECT_TRUE(read_png(path, &dots)) << id;
  return dots;
}

Dots golden_dots(const std::string& name) {
  Dots dots;
  EXPECT_TRUE(read_png(golden_dir() + "/" + name + ".png", &dots)) << name;
  return dots;
}

// Runs a program to its end in the current directory; its exit status.
int run_program(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // A host program has no suppressions of its own: under the leak checker, fontconfig's blocks
  // kept until FcFini are fontconfig's, as in the test programs.
  const std::string suppressions = std::filesystem::current_path() / "fontconfig.supp";
  write_file(suppressions, "leak:libfontconfig.so\n");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class VirtualPrinterTest : public RealPortTest {
 protected:
  // Every run ends cleanly on SIGTERM.
  void stop_cleanly(PrinterProcess& printer) { EXPECT_EQ(printer.stop(), 0) << printer.output(); }

  // Checks each job of the API against the same bytes fed to the preview library directly.
  void expect_jobs_as_rendered(const PrinterProcess& printer, const std::vector<std::string>& sent,
                               int dpi = 203) {
    const std::vector<RenderedJob> expected = render_directly(sent, dpi);
    for (unsigned id = 1; id <= sent.size(); ++id) {
      SCOPED_TRACE("job " + std::to_string(id));
      const json job = job_of(printer, id);
      ASSERT_TRUE(job.is_object());
      EXPECT_EQ(escaped(printer.get(job["raw"])), escaped(sent[id - 1]));
      EXPECT_EQ(served_pngs(printer, job), expected[id - 1].pngs);
      EXPECT_EQ(served_diagnostics(job), expected[id - 1].diagnostics);
      EXPECT_EQ(served_actions(job), expected[id - 1].actions);
    }
  }
};

TEST_F(VirtualPrinterTest, SampleLabelFromTheExampleProgramIsItsGolden) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  ASSERT_EQ(run_program({VELNOR_PRINT_LABEL_PROGRAM, printer.socket_uri()}), 0);
  ASSERT_EQ(run_program({VELNOR_PRINT_LABEL_PROGRAM, "file:label.prn"}), 0);
  ASSERT_TRUE(printer.wait_for_jobs(1));
  const std::string written = read_file(dir_.file("label.prn"));
  expect_jobs_as_rendered(printer, {written});
  EXPECT_EQ(served_dots(printer, "1-1"), golden_dots("sample_label"));

  const json label = printer.get_json("/api/labels").at(0);
  EXPECT_EQ(label["id"], "1-1");
  EXPECT_EQ(label["width"], 812);
  EXPECT_EQ(label["height"], 609);
  EXPECT_EQ(label["width_mm"], 101.6);
  EXPECT_EQ(label["height_mm"], 76.2);
  EXPECT_EQ(label["source"].get<std::string>().rfind("127.0.0.1:", 0), 0u);
  EXPECT_EQ(job_of(printer, 1)["size"], written.size());
  stop_cleanly(printer);
}

// Every golden job, printed through the library as a print file, one printer per resolution
// for all of them in turn: stored state carries over, as the jobs are made to allow.
TEST_F(VirtualPrinterTest, GoldenJobsPrintedThroughTheLibraryShowAsTheirGoldens) {
  for (const int dpi : {203, 300}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    PrinterProcess printer({"--dpi", std::to_string(dpi)});
    ASSERT_TRUE(printer.running());
    ASSERT_EQ(OpenPort(printer.socket_uri().c_str()), 0);
    std::vector<const GoldenJob*> golden;
    std::vector<std::string> sent;
    for (const GoldenJob& job : golden_jobs()) {
      if (job.dpi != dpi) continue;
      write_file(dir_.file("job.prn"), job.job);
      ASSERT_EQ(VLN_ClearBuffer(), 0);
      ASSERT_EQ(OurSendFile(dir_.file("job.prn").c_str(), 0), 0);
      ASSERT_EQ(VLN_WritePrinter(), 0);
      golden.push_back(&job);
      sent.push_back("N\r\n" + job.job);
    }
    ClosePort();
    ASSERT_TRUE(printer.wait_for_jobs(sent.size()));
    expect_jobs_as_rendered(printer, sent, dpi);
    for (unsigned id = 1; id <= golden.size(); ++id) {
      SCOPED_TRACE(golden[id - 1]->name);
      const json labels = job_of(printer, id)["labels"];
      ASSERT_FALSE(labels.empty());
      for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string name =
            golden[id - 1]->name + (labels.size() == 1 ? "" : "-" + std::to_string(i + 1));
        EXPECT_EQ(served_dots(printer, labels[i]), golden_dots(name)) << name;
      }
    }
    // Newest first, each with the URL of its picture.
    unsigned last_job = ~0u;
    for (const json& label : printer.get_json("/api/labels")) {
      EXPECT_LE(label["job"].get<unsigned>(), last_job);
      last_job = label["job"];
      EXPECT_EQ(label["png"], "/labels/" + label["id"].get<std::string>() + ".png");
    }
    stop_cleanly(printer);
  }
}

// The README's CUPS queue: a raw queue whose device is the virtual printer.
TEST_F(VirtualPrinterTest, CupsRawQueueDeliversTheLabelAsItWasWritten) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  CupsDaemon cups;
  std::string why;
  if (!cups.start(&why)) GTEST_SKIP() << "no private CUPS daemon here: " << why;
  ASSERT_TRUE(cups.add_raw_queue("virtual", printer.socket_uri())) << cups.error_log();
  ASSERT_EQ(OpenPort("virtual"), 0);
  ASSERT_EQ(print_label(kSmallLabel.substr(3)), 0);
  ClosePort();
  ASSERT_TRUE(printer.wait_for_jobs(1)) << cups.error_log();
  expect_jobs_as_rendered(printer, {kSmallLabel});
  stop_cleanly(printer);
}

TEST_F(VirtualPrinterTest, GraphicStoredByOneJobIsPlacedByALaterOne) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  ASSERT_EQ(OpenPort(printer.socket_uri().c_str()), 0);
  // The first job stores the graphic (and places it on a label it never prints).
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  ASSERT_EQ(VLN_DrawTextTrueTypeW(0, 0, -40, 0, "DejaVu Sans", 1, 700, 0, 0, 0, "LOGO", "Velnor"),
            0);
  ASSERT_EQ(VLN_WritePrinter(), 0);
  ASSERT_TRUE(printer.wait_for_jobs(1));
  EXPECT_EQ(printer.get_json("/api/state")["printer"]["graphics"], json({"LOGO"}));
  ASSERT_EQ(print_label("q400\r\nQ120,24\r\nGG30,20,\"LOGO\"\r\nW1,1\r\n"), 0);
  ClosePort();
  ASSERT_TRUE(printer.wait_for_jobs(2));

  const json first = job_of(printer, 1);
  EXPECT_TRUE(first["labels"].empty());
  const std::string first_bytes = printer.get(first["raw"]);
  const std::string second_bytes = "N\r\nq400\r\nQ120,24\r\nGG30,20,\"LOGO\"\r\nW1,1\r\n";
  expect_jobs_as_rendered(printer, {first_bytes, second_bytes});
  // Alone, the second job has no graphic to place.
  EXPECT_NE(render_directly({second_bytes})[0].pngs, served_pngs(printer, job_of(printer, 2)));
  stop_cleanly(printer);
}

// A job enters the printer once it has arrived whole: the host that finishes first prints
// first, and one still sending holds back no other host's job.
TEST_F(VirtualPrinterTest, TwoHostsPrintingAtOnceGiveWholeSeparateJobsInTheOrderTheyEnded) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  const std::string first = "N\r\nq400\r\nQ100,24\r\nLO0,0,100,100\r\nUNKNOWN ONE\r\nW1,1\r\n";
  const std::string second = "N\r\nq200\r\nQ50,24\r\nLO50,0,20,50\r\nUNKNOWN TWO\r\nW2,1\r\n";
  const int a = connect_loopback(printer.tcp_port());
  const int b = connect_loopback(printer.tcp_port());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Interleaved halves, and the host that began second finishes first.
  ASSERT_TRUE(send_all(a, first.substr(0, 20)));
  ASSERT_TRUE(send_all(b, second.substr(0, 25)));
  ASSERT_TRUE(send_all(a, first.substr(20, 10)));
  ASSERT_TRUE(send_all(b, second.substr(25)));
  ::close(b);
  ASSERT_TRUE(printer.wait_for_jobs(1));
  ASSERT_TRUE(send_all(a, first.substr(30)));
  ::close(a);
  ASSERT_TRUE(printer.wait_for_jobs(2));
  expect_jobs_as_rendered(printer, {second, first});
  stop_cleanly(printer);
}

TEST_F(VirtualPrinterTest, JobLargerThanTheLimitIsCutThereAndReported) {
  PrinterProcess printer({"--max-job-size", "16KiB"});
  ASSERT_TRUE(printer.running());
  // A label, then lines no printer understands, past the limit.
  std::string junk;
  for (int i = 0; i < 3000; ++i) junk += "?!\r\n";
  send_job(printer.tcp_port(), kSmallLabel + junk + std::string(8192, 'x'));
  ASSERT_TRUE(printer.wait_for_jobs(1));
  const json job = job_of(printer, 1);
  EXPECT_EQ(job["size"], 16384);
  EXPECT_EQ(job["labels"], json({"1-1"}));
  // A thousand lines' diagnostics are kept and the rest counted (3000 junk lines and the cut
  // run of x), and the cut itself is kept whatever.
  EXPECT_EQ(job["diagnostics"].size(), 1001u);
  EXPECT_EQ(job["diagnostics_not_kept"], 2001);
  EXPECT_EQ(job_notes(job),
            std::vector<std::string>{"the job is larger than 16384 bytes: the connection was reset "
                                     "and the rest refused"});
  EXPECT_EQ(job["diagnostics"].back()["offset"], 16384);
  // The printer goes on with the next job.
  ASSERT_TRUE(send_job(printer.tcp_port(), kSmallLabel));
  ASSERT_TRUE(printer.wait_for_jobs(2));
  EXPECT_EQ(job_of(printer, 2)["labels"], json({"2-1"}));
  stop_cleanly(printer);
}

TEST_F(VirtualPrinterTest, SilentHostsJobEndsAfterTheTimeOutWithWhatItSent) {
  PrinterProcess printer({"--idle-timeout", "0.2"});
  ASSERT_TRUE(printer.running());
  const int host = connect_loopback(printer.tcp_port());
  ASSERT_TRUE(send_all(host, kSmallLabel));
  ASSERT_TRUE(printer.wait_for_jobs(1));
  const json job = job_of(printer, 1);
  EXPECT_EQ(job["labels"], json({"1-1"}));
  EXPECT_EQ(job_notes(job),
            std::vector<std::string>{"the host was silent for 200 ms: the job ends with the bytes "
                                     "received"});
  // The printer closed its side.
  char byte;
  EXPECT_EQ(::recv(host, &byte, 1, 0), 0);
  ::close(host);
  stop_cleanly(printer);
}

// With every slot taken, a waiting host gets the slot of one that has gone silent.
TEST_F(VirtualPrinterTest, SilentHostGivesItsSlotToAWaitingOneAndIsReported) {
  PrinterProcess printer({"--max-connections", "2"});
  ASSERT_TRUE(printer.running());
  const int first = connect_loopback(printer.tcp_port());
  const int second = connect_loopback(printer.tcp_port());
  ASSERT_GE(second, 0);
  ASSERT_TRUE(send_all(second, "N\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(send_job(printer.tcp_port(), kSmallLabel));
  ASSERT_TRUE(printer.wait_for_jobs(1, std::chrono::seconds(5)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  // The silent host that never sent a byte went first; its slot was enough.
  const std::vector<std::string> events = event_messages(printer);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].rfind("connection from 127.0.0.1:", 0), 0u) << events[0];
  EXPECT_NE(events[0].find(" closed: the host was silent for "), std::string::npos) << events[0];
  EXPECT_EQ(job_of(printer, 1)["labels"], json({"1-1"}));
  char byte;
  EXPECT_LE(::recv(first, &byte, 1, 0), 0);  // reset
  ::close(first);
  ::close(second);
  stop_cleanly(printer);
}

TEST_F(VirtualPrinterTest, OldestLabelsGoBeyondTheLimit) {
  PrinterProcess printer({"--max-labels", "2"});
  ASSERT_TRUE(printer.running());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(send_job(printer.tcp_port(), kSmallLabel));
  ASSERT_TRUE(printer.wait_for_jobs(3));
  std::vector<std::string> ids;
  for (const json& label : printer.get_json("/api/labels")) ids.push_back(label["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"3-1", "2-1"}));
  int status = 0;
  printer.get("/labels/1-1.png", &status);
  EXPECT_EQ(status, 404);
  EXPECT_EQ(event_messages(printer),
            std::vector<std::string>{"label 1-1 dropped: 2 labels are kept, the oldest go first"});
  const json state = printer.get_json("/api/state");
  EXPECT_EQ(state["labels_printed"], 3);
  EXPECT_EQ(state["labels_kept"], 2);
  stop_cleanly(printer);
}

TEST_F(VirtualPrinterTest, OldestJobsGoWhenWhatIsKeptOutgrowsItsBudget) {
  PrinterProcess printer({"--max-kept", "1000"});
  ASSERT_TRUE(printer.running());
  const std::string padded = kSmallLabel + std::string(600, ' ') + "\r\n";
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(send_job(printer.tcp_port(), padded));
  ASSERT_TRUE(printer.wait_for_jobs(2));
  const json jobs = printer.get_json("/api/jobs");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["id"], 2);
  EXPECT_EQ(event_messages(printer),
            std::vector<std::string>{
                "job 1 and its 1 labels dropped: what is kept would take more than 1000 bytes"});
  stop_cleanly(printer);
}

TEST_F(VirtualPrinterTest, OutDirectoryKeepsEveryLabelAndJobAndAStopKeepsTheOpenJobUnprinted) {
  const std::string out = dir_.file("out");
  PrinterProcess printer({"--out", out});
  ASSERT_TRUE(printer.running());
  const std::string two = "N\r\nq200\r\nQ50,24\r\nLO0,0,10,10\r\nW2,1\r\n";
  ASSERT_TRUE(send_job(printer.tcp_port(), two));
  ASSERT_TRUE(printer.wait_for_jobs(1));
  const std::vector<std::string> served = served_pngs(printer, job_of(printer, 1));
  // A job still arriving when the printer stops is kept as its bytes, not printed.
  const int host = connect_loopback(printer.tcp_port());
  ASSERT_TRUE(send_all(host, kSmallLabel));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(printer.stop(SIGINT), 0);
  ::close(host);
  EXPECT_EQ(escaped(read_file(out + "/1.prn")), escaped(two));
  EXPECT_EQ(read_file(out + "/1-1.png"), served.at(0));
  EXPECT_EQ(read_file(out + "/1-2.png"), served.at(1));
  EXPECT_EQ(escaped(read_file(out + "/2.prn")), escaped(kSmallLabel));
  EXPECT_FALSE(std::filesystem::exists(out + "/2-1.png"));
  EXPECT_NE(printer.output().find(" (" + std::to_string(kSmallLabel.size()) +
                                  " bytes) not printed whole: the printer stopped before it "
                                  "arrived whole; kept as " + out + "/2.prn\n"),
            std::string::npos)
      << printer.output();
  EXPECT_NE(printer.output().find("stopped on SIGINT after 1 jobs and 2 labels"),
            std::string::npos);
}

TEST_F(VirtualPrinterTest, BadOptionsAndATakenPortStopItBeforeItStarts) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  const std::string taken = "127.0.0.1:" + std::to_string(printer.tcp_port());
  const std::vector<std::vector<std::string>> refused = {
      {"--listen", taken, "--http", "off"},
      {"--listen", "127.0.0.1:65536"},
      {"--listen", "::1:9100"},  // an IPv6 address needs its brackets
      {"--listen", "[::1]"},
      {"--http", "127.0.0.1:"},
      {"--listen", "127.0.0.1:0", "--max-labels", "0"},
      {"--listen", "127.0.0.1:0", "--idle-timeout", "0"},
      {"--listen", "127.0.0.1:0", "--max-job-size", "0"},
      {"--listen", "127.0.0.1:0", "job.prn"},
  };
  for (const std::vector<std::string>& options : refused) {
    std::vector<std::string> arguments = {VELNOR_PREVIEW_PROGRAM};
    arguments.insert(arguments.end(), options.begin(), options.end());
    SCOPED_TRACE(::testing::PrintToString(options));
    EXPECT_NE(run_program(arguments), 0);
  }
  stop_cleanly(printer);
}

TEST_F(VirtualPrinterTest, PageAnswersItsOwnNamesOnlyAndClearsOnItsOwnRequest) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  ASSERT_TRUE(send_job(printer.tcp_port(), kSmallLabel));
  ASSERT_TRUE(printer.wait_for_jobs(1));
  int status = 0;
  printer.get("/api/labels", &status, {{"Host", "printer.example:80"}});
  EXPECT_EQ(status, 403);
  EXPECT_EQ(printer.post("/api/clear", {{"Origin", "http://printer.example"}}), 403);
  EXPECT_EQ(printer.get_json("/api/labels").size(), 1u);
  const std::string own = "http://127.0.0.1:" + std::to_string(printer.http_port());
  EXPECT_EQ(printer.post("/api/clear", {{"Origin", own}}), 200);
  EXPECT_TRUE(printer.get_json("/api/labels").empty());
  EXPECT_TRUE(printer.get_json("/api/jobs").empty());
  EXPECT_NE(printer.get("/", &status).find("<title>velnor virtual printer</title>"),
            std::string::npos);
  EXPECT_EQ(status, 200);
  stop_cleanly(printer);
}

}  // namespace
}  // namespace velnor::testing
