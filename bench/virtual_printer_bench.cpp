// The virtual printer's network path. Jobs per second for the sample label through raw TCP, as
// the driver library sends it (connect, send, half-close, wait for the printer to close) and
// until the printer has made the label's PNG, side by side in the same run with the floor: the
// same rendering work without network or store (the job fed to the preview library directly,
// its label made into a PNG); the same with thousands of graphics stored. And the memory the
// printer holds once its label limit is reached, beside the bytes it must keep by design (the PNGs
// and jobs on show); and the memory sixteen answers of the API asked at once take, beside what
// their bound allows. And the studio's POST /api/preview of the sample label to a running page
// (HTTP, every element's box, the PNG inline in JSON) beside the same job rendered directly into a
// PNG: the goal is an answer within 50 ms on one core.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "http_server.h"
#include "preview/png_encode.h"
#include "preview/printer.h"
#include "printer_service.h"
#include "server.h"
#include "support/posix/loopback_printer.h"
#include "velnor_preview.h"

namespace {

namespace vp = velnor::virtual_printer;
using Clock = std::chrono::steady_clock;

std::string sample_label() {
  std::ifstream in(VELNOR_SAMPLE_LABEL, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The printer's network side, its thread and its store, in this process, on a free port.
class Rig {
 public:
  explicit Rig(std::size_t max_labels) : service_({}, limits(max_labels), {}) {
    std::string error;
    if (!service_.bind({"127.0.0.1", 0}, &error)) std::abort();
    service_.start();
  }
  int port() const { return service_.port(); }
  vp::LabelStore& store() { return service_.store(); }

 private:
  static vp::StoreLimits limits(std::size_t max_labels) {
    vp::StoreLimits limits;
    limits.max_labels = max_labels;
    limits.max_jobs = max_labels;
    return limits;
  }
  vp::PrinterService service_;
};

// One job as the driver library sends it.
void send_job(int port, const std::string& job) {
  const int fd = velnor::testing::connect_loopback(port);
  if (fd < 0) std::abort();
  if (::send(fd, job.data(), job.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(job.size())) {
    std::abort();
  }
  ::shutdown(fd, SHUT_WR);
  char discard[512];
  while (::read(fd, discard, sizeof discard) > 0) {
  }
  ::close(fd);
}

// The floor: the same job rendered and its label made into a PNG, nothing else.
void render_directly(VlnpPrinter* printer, const std::string& job) {
  vlnp_feed(printer, job.data(), job.size());
  vlnp_end_job(printer);
  unsigned char* png = nullptr;
  std::size_t size = 0;
  if (vlnp_label_count(printer) != 1 || vlnp_label_png(printer, 0, &png, &size) != 0) {
    std::abort();
  }
  benchmark::DoNotOptimize(png);
  vlnp_free(png);
  vlnp_clear_output(printer);
}

void BM_SampleLabelThroughTcpAgainstDirectRender(benchmark::State& state) {
  const std::string job = sample_label();
  Rig rig(1000);
  VlnpPrinter* floor_printer = vlnp_create(203, 0);
  double tcp_seconds = 0;
  double floor_seconds = 0;
  unsigned long long jobs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    send_job(rig.port(), job);
    if (!rig.store().wait_for_jobs_printed(++jobs, std::chrono::seconds(30))) {
      state.SkipWithError("the printer did not print the job");
      break;
    }
    const auto t1 = Clock::now();
    render_directly(floor_printer, job);
    const auto t2 = Clock::now();
    tcp_seconds += std::chrono::duration<double>(t1 - t0).count();
    floor_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  vlnp_destroy(floor_printer);
  const auto count = static_cast<double>(state.iterations());
  state.counters["tcp_jobs/s"] = count / tcp_seconds;
  state.counters["floor_jobs/s"] = count / floor_seconds;
  state.counters["tcp/floor"] = tcp_seconds / floor_seconds;
}
BENCHMARK(BM_SampleLabelThroughTcpAgainstDirectRender)->Unit(benchmark::kMicrosecond);

// A job storing count graphics of 8 x 1 dots, "G1", "G2", ...
std::string store_graphics(long count) {
  std::string pcx(128, '\0');
  pcx[0] = 10;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 1;
  pcx[8] = 7;  // the last column
  pcx[65] = 1;
  pcx[66] = 1;  // bytes per row
  pcx += "\xC1\x0F";
  std::string job = "N\r\n";
  for (long i = 1; i <= count; ++i) {
    job += "GM\"G" + std::to_string(i) + "\"" + std::to_string(pcx.size()) + "\r\n" + pcx;
  }
  return job;
}

// The sample label after a job stored range(0) graphics: the printer's state, with every name,
// is published after each job, so the time per job must not grow with the square of what is
// stored. The floor renders the same job on a printer holding the same graphics, directly.
void BM_SampleLabelWithStoredGraphics(benchmark::State& state) {
  const std::string job = sample_label();
  const std::string graphics = store_graphics(state.range(0));
  Rig rig(1000);
  send_job(rig.port(), graphics);
  unsigned long long jobs = 1;
  if (!rig.store().wait_for_jobs_printed(jobs, std::chrono::seconds(60))) {
    state.SkipWithError("the printer did not store the graphics");
    return;
  }
  if (rig.store().snapshot(false).printer->graphics.size() !=
      static_cast<std::size_t>(state.range(0))) {
    state.SkipWithError("the graphics were not stored");
    return;
  }
  velnor::preview::Printer floor(203, 0);
  floor.feed(graphics.data(), graphics.size());
  floor.end_job();
  floor.clear_output();
  double tcp_seconds = 0;
  double floor_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    send_job(rig.port(), job);
    if (!rig.store().wait_for_jobs_printed(++jobs, std::chrono::seconds(30))) {
      state.SkipWithError("the printer did not print the job");
      break;
    }
    const auto t1 = Clock::now();
    floor.feed(job.data(), job.size());
    floor.end_job();
    std::vector<std::uint8_t> png;
    const auto& label = floor.labels().at(0);
    velnor::preview::encode_png(label.width, label.height, label.stride, label.bits.data(), &png);
    benchmark::DoNotOptimize(png.data());
    floor.clear_output();
    const auto t2 = Clock::now();
    tcp_seconds += std::chrono::duration<double>(t1 - t0).count();
    floor_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const auto count = static_cast<double>(state.iterations());
  state.counters["graphics"] = static_cast<double>(state.range(0));
  state.counters["tcp_ms/job"] = tcp_seconds * 1000 / count;
  state.counters["floor_ms/job"] = floor_seconds * 1000 / count;
  state.counters["tcp/floor"] = tcp_seconds / floor_seconds;
}
BENCHMARK(BM_SampleLabelWithStoredGraphics)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Resident memory of this process in bytes, from /proc.
double resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kib = 0;
      status >> kib;
      return kib * 1024;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

// The limit is reached and passed: the oldest labels go, and the memory stays where it is.
void BM_MemoryWithLabelLimitReached(benchmark::State& state) {
  const std::string job = sample_label();
  const auto limit = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    const double before = resident_bytes();
    Rig rig(limit);
    const unsigned long long jobs = limit + limit / 2;
    for (unsigned long long i = 0; i < jobs; ++i) send_job(rig.port(), job);
    if (!rig.store().wait_for_jobs_printed(jobs, std::chrono::minutes(5))) {
      state.SkipWithError("the printer did not print every job");
      break;
    }
    const double grown = resident_bytes() - before;
    const vp::StoreSnapshot kept = rig.store().snapshot(/*with_entries=*/false);
    state.counters["labels_kept"] = static_cast<double>(kept.labels_kept);
    state.counters["kept_MiB"] = static_cast<double>(kept.kept_bytes) / (1 << 20);
    state.counters["resident_growth_MiB"] = grown / (1 << 20);
    state.counters["growth/kept"] = grown / static_cast<double>(kept.kept_bytes);
  }
}
BENCHMARK(BM_MemoryWithLabelLimitReached)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PreviewRequestAgainstDirectRender(benchmark::State& state) {
  const std::string job = sample_label();
  vp::ServeOptions options;
  options.listen = "off";
  options.http = "127.0.0.1:0";
  vp::Server server(options);
  std::string error;
  if (!server.start(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string address = server.page_address();
  httplib::Client client("127.0.0.1", std::atoi(address.substr(address.rfind(':') + 1).c_str()));
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);  // as browsers do
  velnor::preview::Printer floor_printer(203, 0);
  double api_seconds = 0;
  double floor_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const auto answer = client.Post("/api/preview", job, "application/octet-stream");
    if (!answer || answer->status != 200 ||
        answer->body.find("\"png\":\"data:") == std::string::npos) {
      state.SkipWithError("the page did not draw the label");
      break;
    }
    const auto t1 = Clock::now();
    floor_printer.feed(job.data(), job.size());
    floor_printer.end_job();
    const velnor::preview::PrintedLabel& label = floor_printer.labels().at(0);
    std::vector<std::uint8_t> png;
    velnor::preview::encode_png(label, &png);
    benchmark::DoNotOptimize(png.data());
    floor_printer.clear_output();
    const auto t2 = Clock::now();
    api_seconds += std::chrono::duration<double>(t1 - t0).count();
    floor_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  server.stop();
  const auto count = static_cast<double>(state.iterations());
  state.counters["api_ms"] = api_seconds / count * 1000;
  state.counters["floor_ms"] = floor_seconds / count * 1000;
  state.counters["api/floor"] = api_seconds / floor_seconds;
}
BENCHMARK(BM_PreviewRequestAgainstDirectRender)->Unit(benchmark::kMillisecond);

// A job storing 1,000 forms of 20,000-byte names, each kept with an action that names it: 20 MB
// that /api/state lists and /api/jobs shows.
std::string long_form_names() {
  std::string job = "N\r\n";
  for (int i = 0; i < 1000; ++i) {
    std::string name = std::to_string(i) + "-";
    name.resize(20000, 'n');
    job += "FS\"" + name + "\"\r\nFE\r\n";
  }
  return job;
}

// Sixteen clients ask at once for /api/state (range 0) or /api/jobs?limit=500 (range 1) after
// the job above: the memory the printer takes meanwhile, beside sixteen answers' bound.
void BM_SimultaneousAnswersAgainstTheirBound(benchmark::State& state) {
  const char* path = state.range(0) == 0 ? "/api/state" : "/api/jobs?limit=500";
  Rig rig(1000);
  vp::HttpLimits limits;
  vp::HttpServer page(rig.store(), limits);
  std::string error;
  if (!page.bind({"127.0.0.1", 0}, &error)) std::abort();
  page.start();
  const int port = std::stoi(page.address().substr(page.address().rfind(':') + 1));
  send_job(rig.port(), long_form_names());
  if (!rig.store().wait_for_jobs_printed(1, std::chrono::minutes(2))) {
    state.SkipWithError("the printer did not print the job");
    return;
  }
  std::size_t answer = 0;
  for (auto _ : state) {
    const double before = resident_bytes();
    std::atomic<int> done{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 16; ++i) {
      clients.emplace_back([&] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(std::chrono::seconds(60));
        const auto result = client.Get(path);
        if (result) answer = std::max(answer, result->body.size());
        ++done;
      });
    }
    double most = before;
    while (done < 16) {
      most = std::max(most, resident_bytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (std::thread& client : clients) client.join();
    const double bound = 16.0 * static_cast<double>(limits.max_answer_bytes);
    state.counters["answer_KiB"] = static_cast<double>(answer) / 1024;
    state.counters["growth_MiB"] = (most - before) / (1 << 20);
    state.counters["bound_MiB"] = bound / (1 << 20);
    state.counters["growth/bound"] = (most - before) / bound;
  }
  page.stop();
}
BENCHMARK(BM_SimultaneousAnswersAgainstTheirBound)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
