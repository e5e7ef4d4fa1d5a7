// The printer application's raster path: pages per second from a 4x6 in label's raster to the
// bytes delivered to a file, at 203 and 300 dpi, against writing the same bytes alone; and the
// time from print-job to the last byte at a loopback printer, beside the same label printed
// through velnor.h. Prints the ratios and the times at the end.
#include <benchmark/benchmark.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "printer_app/label_encoder.h"
#include "printer_app/page_raster.h"
#include "ratio_reporter.h"
#include "support/files.h"
#include "support/posix/loopback_printer.h"
#include "velnor.h"

namespace {

using velnor::printer_app::LabelEncoder;
using velnor::printer_app::LabelSetup;
using velnor::printer_app::Samples;

// A shipping label's raster in 8-bit gray (0 = black): a frame, lines of text-like marks and a
// barcode's bars, about as dense as a real one.
std::vector<unsigned char> label_raster(int width, int height) {
  std::vector<unsigned char> gray(static_cast<std::size_t>(width) * height, 255);
  auto fill = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1 && y < height; ++y) {
      for (int x = x0; x < x1 && x < width; ++x) gray[static_cast<std::size_t>(y) * width + x] = 0;
    }
  };
  const int dot = width / 812 + 1;
  fill(8, 8, width - 8, 8 + 4 * dot);
  fill(8, height - 8 - 4 * dot, width - 8, height - 8);
  fill(8, 8, 8 + 4 * dot, height - 8);
  fill(width - 8 - 4 * dot, 8, width - 8, height - 8);
  for (int line = 0; line < 12; ++line) {
    const int y = 40 * dot + line * 30 * dot;
    for (int x = 30 * dot; x < width * 3 / 4; x += 14 * dot) fill(x, y, x + 9 * dot, y + 18 * dot);
  }
  unsigned seed = 23;
  for (int x = 40 * dot; x < width - 40 * dot;) {
    seed = seed * 1103515245 + 12345;
    const int bar = (1 + (seed >> 16) % 4) * 2 * dot;
    fill(x, height * 2 / 3, x + bar, height * 2 / 3 + 150 * dot);
    x += bar + (1 + (seed >> 20) % 3) * 2 * dot;
  }
  return gray;
}

struct Label {
  int width;
  int height;
  std::vector<unsigned char> gray;
  std::string bytes;  // the commands the encoder writes for it
};

std::string encode(const Label& label) {
  std::string out;
  LabelEncoder encoder(out);
  LabelSetup setup{};
  setup.width = label.width;
  setup.height = label.height;
  setup.gap = 24;
  setup.direction = 'T';
  setup.speed = 3;
  setup.darkness = 8;
  setup.copies = 1;
  encoder.start(setup);
  unsigned char threshold[16];
  std::fill(std::begin(threshold), std::end(threshold), 127);
  std::vector<unsigned char> row((label.width + 7) / 8);
  for (int y = 0; y < label.height; ++y) {
    velnor::printer_app::black_row(label.gray.data() + static_cast<std::size_t>(y) * label.width,
                                   label.width, Samples::kGray8, threshold, label.width,
                                   row.data());
    encoder.add_row(row.data());
  }
  encoder.finish();
  return out;
}

const Label& label_at(int dpi) {
  static std::map<int, Label> labels;
  auto found = labels.find(dpi);
  if (found == labels.end()) {
    Label label{4 * dpi, 6 * dpi, label_raster(4 * dpi, 6 * dpi), {}};
    label.bytes = encode(label);
    found = labels.emplace(dpi, std::move(label)).first;
  }
  return found->second;
}

std::string output_path;

// Writes bytes to the output file from its start, as a device receives a job.
void deliver(const std::string& bytes) {
  const int fd = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
  close(fd);
}

void BM_RasterToBytes(benchmark::State& state) {
  const Label& label = label_at(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::string bytes = encode(label);
    deliver(bytes);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes"] = static_cast<double>(label.bytes.size());
}
BENCHMARK(BM_RasterToBytes)->Arg(203)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_WriteSameBytes(benchmark::State& state) {
  const Label& label = label_at(static_cast<int>(state.range(0)));
  for (auto _ : state) deliver(label.bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteSameBytes)->Arg(203)->Arg(300)->Unit(benchmark::kMillisecond);

// ---- print-job to the last byte at the printer ----------------------------------------

struct Server {
  pid_t pid = -1;
  int port = 0;
  std::string dir;
};

Server* server = nullptr;
velnor::testing::LoopbackPrinter* printer = nullptr;
std::string png_path;

int run_command(const std::vector<std::string>& args, const std::string& tmpdir) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("TMPDIR", tmpdir.c_str(), 1);
    setenv("HOME", tmpdir.c_str(), 1);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

bool start_server(velnor::testing::TempDir& dir) {
  server = new Server();
  server->dir = dir.path();
  server->port = 20000 + getpid() % 20000;
  server->pid = run_command(
      {VELNOR_PRINTER_APP, "server", "-o", "server-port=" + std::to_string(server->port), "-o",
       "listen-hostname=127.0.0.1", "-o", "spool-directory=" + dir.file("spool"), "-o",
       "log-file=" + dir.file("app.log"), "-o", "server-options=no-tls"},
      server->dir);
  for (int i = 0; i < 200; ++i) {  // until it answers HTTP
    http_t* http = httpConnect2("127.0.0.1", server->port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER,
                                1, 100, nullptr);
    if (http != nullptr) {
      ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                   ("ipp://127.0.0.1:" + std::to_string(server->port) + "/ipp/system").c_str());
      ippDelete(cupsDoRequest(http, request, "/ipp/system"));
      httpClose(http);
      if (cupsLastError() != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The printer by IPP Create-Printer on the server's port (the sub-commands find a server by a
  // socket that, as root, is one for the whole machine).
  http_t* http = httpConnect2("127.0.0.1", server->port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1,
                              30000, nullptr);
  if (http == nullptr) return false;
  const std::string system_uri = "ipp://127.0.0.1:" + std::to_string(server->port) + "/ipp/system";
  ipp_t* request = ippNewRequest(IPP_OP_CREATE_PRINTER);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "system-uri", nullptr, system_uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "printer-service-type", nullptr,
               "print");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "smi55357-driver", nullptr,
               "velnor-203dpi");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "smi55357-device-uri", nullptr,
               printer->uri().c_str());
  ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "label");
  ippDelete(cupsDoRequest(http, request, "/ipp/system"));
  httpClose(http);
  return cupsLastError() < IPP_STATUS_ERROR_BAD_REQUEST;
}

void stop_server() {
  if (server == nullptr) return;
  kill(server->pid, SIGTERM);
  int status = 0;
  waitpid(server->pid, &status, 0);
  delete server;
  server = nullptr;
}

void write_png(const Label& label, const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(label.width);
  image.height = static_cast<png_uint_32>(label.height);
  image.format = PNG_FORMAT_GRAY;
  png_image_write_to_file(&image, path.c_str(), 0, label.gray.data(), 0, nullptr);
}

void BM_PrintJobToLastByte(benchmark::State& state) {
  if (server == nullptr) {
    state.SkipWithError("velnor-printer-app did not start");
    return;
  }
  const std::string uri = "ipp://127.0.0.1:" + std::to_string(server->port) + "/ipp/print/label";
  http_t* http = httpConnect2("127.0.0.1", server->port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1,
                              30000, nullptr);
  for (auto _ : state) {
    const std::size_t before = printer->document_count();
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 "bench");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 "image/png");
    ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, "na_index-4x6_4x6in");
    ippDelete(cupsDoFileRequest(http, request, "/ipp/print/label", png_path.c_str()));
    if (!printer->wait_for(before + 1, std::chrono::seconds(10))) {
      state.SkipWithError("the job did not reach the printer");
      break;
    }
  }
  httpClose(http);
}
BENCHMARK(BM_PrintJobToLastByte)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// The same label through velnor.h: its bitmap as one raw-bitmap command, then printed.
void BM_VelnorHToLastByte(benchmark::State& state) {
  const Label& label = label_at(203);
  std::vector<unsigned char> bits((label.width / 8) * label.height, 0xFF);
  for (int y = 0; y < label.height; ++y) {
    for (int x = 0; x < label.width; ++x) {
      if (label.gray[static_cast<std::size_t>(y) * label.width + x] < 128) {
        bits[static_cast<std::size_t>(y) * (label.width / 8) + x / 8] &=
            static_cast<unsigned char>(~(0x80 >> (x % 8)));
      }
    }
  }
  if (OpenPort(printer->uri().c_str()) != 0) {
    state.SkipWithError("OpenPort failed");
    return;
  }
  for (auto _ : state) {
    const std::size_t before = printer->document_count();
    VLN_ClearBuffer();
    VLN_SetLabelWidth(label.width);
    VLN_SetLabelHeight(static_cast<unsigned>(label.height), 24);
    VLN_DrawBinGraphics(0, 0, label.width / 8, label.height, bits.data());
    VLN_PrintLabel(1, 1);
    if (!printer->wait_for(before + 1, std::chrono::seconds(10))) {
      state.SkipWithError("the label did not reach the printer");
      break;
    }
  }
  ClosePort();
}
BENCHMARK(BM_VelnorHToLastByte)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  velnor::testing::TempDir dir;
  output_path = dir.file("device.out");
  png_path = dir.file("label.png");
  write_png(label_at(203), png_path);
  setenv("VELNOR_MESSAGE_BOXES", "off", 1);
  velnor::testing::LoopbackPrinter loopback;
  printer = &loopback;
  if (!start_server(dir)) stop_server();

  benchmark::Initialize(&argc, argv);
  velnor::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("4x6 in, 203 dpi: raster to bytes vs writing them", "BM_RasterToBytes/203",
                       "BM_WriteSameBytes/203");
  reporter.print_ratio("4x6 in, 300 dpi: raster to bytes vs writing them", "BM_RasterToBytes/300",
                       "BM_WriteSameBytes/300");
  reporter.print_ratio("4x6 in PNG: print-job to last byte vs velnor.h",
                       "BM_PrintJobToLastByte/iterations:50/real_time",
                       "BM_VelnorHToLastByte/iterations:50/real_time");
  for (const char* name : {"BM_RasterToBytes/203", "BM_RasterToBytes/300",
                           "BM_PrintJobToLastByte/iterations:50/real_time",
                           "BM_VelnorHToLastByte/iterations:50/real_time"}) {
    const double seconds = reporter.seconds(name);
    if (seconds > 0)
      std::printf("%-44s %.2f ms, %.0f a second\n", name, seconds * 1e3, 1 / seconds);
  }
  benchmark::Shutdown();
  stop_server();
  return 0;
}
