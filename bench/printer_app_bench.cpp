// The printer application's raster path: pages per second from a 4x6 in label's raster to the
// bytes delivered to a file, at 203 and 300 dpi, against writing the same bytes alone; the time
// from print-job to the last byte at a loopback printer, beside the same label printed through
// velnor.h; and, as root, a 4x6 in PDF through a private CUPS daemon's driverless queue to the
// last byte. Prints the ratios and the times at the end. VELNOR_PRINTER_APP in the environment
// names another build of the program to measure.
#include <benchmark/benchmark.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
  // One byte a pixel, rows packed without padding; encode, write_png and BM_VelnorHToLastByte all
  // index it as y * width + x.
  std::vector<unsigned char> gray(static_cast<std::size_t>(width) * height, 255);
  // Paints a rectangle black, with x1 and y1 excluded. It clips only at the right and bottom
  // edges, so callers must pass x0 and y0 of 0 or more.
  auto fill = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1 && y < height; ++y) {
      for (int x = x0; x < x1 && x < width; ++x) gray[static_cast<std::size_t>(y) * width + x] = 0;
    }
  };
  // Integer division: the widths used here, 812 and 1200, both give 2.
  const int dot = width / 812 + 1;
  fill(8, 8, width - 8, 8 + 4 * dot);
  fill(8, height - 8 - 4 * dot, width - 8, height - 8);
  fill(8, 8, 8 + 4 * dot, height - 8);
  fill(width - 8 - 4 * dot, 8, width - 8, height - 8);
  for (int line = 0; line < 12; ++line) {
    const int y = 40 * dot + line * 30 * dot;
    for (int x = 30 * dot; x < width * 3 / 4; x += 14 * dot) fill(x, y, x + 9 * dot, y + 18 * dot);
  }
  // A small congruential generator with a fixed seed, so the bars, and the bytes encoded from
  // them, are the same in every run. The unsigned arithmetic wraps by design.
  unsigned seed = 23;
  for (int x = 40 * dot; x < width - 40 * dot;) {
    seed = seed * 1103515245 + 12345;
    // Bars are 1 to 4 units wide and gaps 1 to 3, a unit being 2 * dot. The upper bits are used
    // because the low bits of such a generator repeat quickly. With dot at 2, the first step draws
    // a bar 8 wide at x = 80 and leaves a gap of 12, so the second bar starts at x = 100.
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

// Builds the label for a resolution on first use and keeps it, so drawing it stays outside the
// timed loops. 203 gives 812 x 1218 pixels, 300 gives 1200 x 1800. Map nodes do not move, so a
// returned reference stays valid when another size is added.
const Label& label_at(int dpi) {
  static std::map<int, Label> labels;
  auto found = labels.find(dpi);
  if (found == labels.end()) {
    Label label{4 * dpi, 6 * dpi, label_raster(4 * dpi, 6 * dpi), {}};
    // Kept so that BM_WriteSameBytes writes exactly the bytes that BM_RasterToBytes produces from
    // the same label.
    label.bytes = encode(label);
    found = labels.emplace(dpi, std::move(label)).first;
  }
  return found->second;
}

std::string output_path;

// Writes bytes to the output file from its start, as a device receives a job.
void deliver(const std::string& bytes) {
  const int fd = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // A short write aborts as well: fewer bytes delivered would falsify the ratio between the two
  // benchmarks.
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
  // One item is one label, so the items per second are pages per second.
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

// Stays null, or is set back to null by stop_server, when the application did not start;
// BM_PrintJobToLastByte checks it. stop_server frees it.
Server* server = nullptr;
// Points at a local of main. It must be set before start_server, which passes its URI on as the
// device.
velnor::testing::LoopbackPrinter* printer = nullptr;
std::string png_path;

// Starts the program and returns its pid without waiting for it. args[0] must be a path, since
// execv does not search PATH.
int run_command(const std::vector<std::string>& args, const std::string& tmpdir) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("TMPDIR", tmpdir.c_str(), 1);
    setenv("HOME", tmpdir.c_str(), 1);
    // The setting survives execv, so the kernel ends the server even if this process dies without
    // reaching stop_server, for instance through the abort in deliver.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Keeps the server's output from mixing with the benchmark table.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent, which exit would run and flush a second time.
    _exit(127);
  }
  return pid;
}

const char* app_program() {
  const char* program = std::getenv("VELNOR_PRINTER_APP");
  return program != nullptr && *program ? program : VELNOR_PRINTER_APP;
}

bool start_server(velnor::testing::TempDir& dir) {
  server = new Server();
  server->dir = dir.path();
  server->port = 20000 + getpid() % 20000;
  server->pid =
      run_command({app_program(), "server", "-o", "server-port=" + std::to_string(server->port),
                   "-o", "listen-hostname=127.0.0.1", "-o", "spool-directory=" + dir.file("spool"),
                   "-o", "log-file=" + dir.file("app.log"), "-o", "server-options=no-tls"},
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

// Does nothing when no server is held, so main can call it after a failed start and again at the
// end. Waiting for the child means it has gone before its spool directory is removed.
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
  // A row stride of 0 tells libpng that the rows are packed, as label_raster lays them out.
  png_image_write_to_file(&image, path.c_str(), 0, label.gray.data(), 0, nullptr);
}

void BM_PrintJobToLastByte(benchmark::State& state) {
  if (server == nullptr) {
    state.SkipWithError("velnor-printer-app did not start");
    return;
  }
  const std::string uri = "ipp://127.0.0.1:" + std::to_string(server->port) + "/ipp/print/label";
  // One connection serves all the iterations, so connecting is not part of the time.
  http_t* http = httpConnect2("127.0.0.1", server->port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1,
                              30000, nullptr);
  for (auto _ : state) {
    // Counted before the job is sent: a document arriving quickly would otherwise already be in
    // the count, and the wait would be for one more that never comes.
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
// Most of the work happens in the server process, so wall time is measured rather than this
// process's CPU time. Both settings become part of the benchmark's name, which main spells out in
// its lookups; change them together.
BENCHMARK(BM_PrintJobToLastByte)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// ---- a PDF through CUPS to the last byte ---------------------------------------------

// A private cupsd with the application's printer as a driverless queue, as the README adds it
// (root only: cupsd runs its filters as lp).
struct Cups {
  pid_t pid = -1;
  std::string root;
  std::string socket;
};

Cups* cups = nullptr;
std::string pdf_path;

bool wait_for_file(const std::string& path) {
  struct stat info {};
  for (int i = 0; i < 200; ++i) {
    if (stat(path.c_str(), &info) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void make_lp_dir(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
  mkdir(path.c_str(), mode);
  if (chown(path.c_str(), uid, gid) != 0) std::perror(path.c_str());
  chmod(path.c_str(), mode);
}

bool start_cups(velnor::testing::TempDir& dir) {
  if (geteuid() != 0 || server == nullptr) return false;
  cups = new Cups();
  cups->root = dir.file("cups");
  mkdir(cups->root.c_str(), 0755);
  const uid_t lp_uid = 7;  // lp on Debian
  const gid_t lp_gid = 7;
  for (const char* name : {"run", "spool", "cache", "state", "log"}) {
    make_lp_dir(cups->root + "/" + name, lp_uid, lp_gid, 0755);
  }
  make_lp_dir(cups->root + "/tmp", 0, lp_gid, 01770);
  cups->socket = cups->root + "/run/cups.sock";
  std::ofstream(cups->root + "/cupsd.conf")
      << "Listen " << cups->socket << "\nLogLevel warn\nBrowsing No\nMaxJobs 0\n"
      << "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
      << "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n";
  const std::string& r = cups->root;
  std::ofstream(r + "/cups-files.conf")
      << "ServerRoot " << r << "\nRequestRoot " << r << "/spool\nCacheDir " << r << "/cache\n"
      << "StateDir " << r << "/state\nTempDir " << r << "/tmp\nAccessLog " << r
      << "/log/access_log\nErrorLog " << r << "/log/error_log\nPageLog " << r
      << "/log/page_log\nUser lp\nGroup lp\nSandboxing Relaxed\n";
  cups->pid = run_command(
      {"/usr/sbin/cupsd", "-c", r + "/cupsd.conf", "-s", r + "/cups-files.conf", "-f"}, r);
  if (!wait_for_file(cups->socket)) return false;
  setenv("CUPS_SERVER", cups->socket.c_str(), 1);  // for lpadmin
  cupsSetServer(cups->socket.c_str());
  const pid_t lpadmin = run_command(
      {"/usr/sbin/lpadmin", "-p", "label", "-E", "-v",
       "ipp://127.0.0.1:" + std::to_string(server->port) + "/ipp/print/label", "-m", "everywhere"},
      r);
  int status = 0;
  waitpid(lpadmin, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void stop_cups() {
  if (cups == nullptr) return;
  if (cups->pid > 0) {
    kill(cups->pid, SIGTERM);
    int status = 0;
    waitpid(cups->pid, &status, 0);
  }
  delete cups;
  cups = nullptr;
}

// A 4x6 in page of filled boxes and bars, written as the smallest PDF that holds it.
void write_pdf(const std::string& path) {
  std::string content = "0 g\n8 8 272 3 re f\n8 421 272 3 re f\n8 8 3 416 re f\n277 8 3 416 re f\n";
  for (int line = 0; line < 12; ++line) {
    for (int x = 20; x < 200; x += 10) {
      content += std::to_string(x) + " " + std::to_string(400 - line * 15) + " 6 9 re f\n";
    }
  }
  for (int x = 30, i = 0; x < 250; x += 3 + (i % 3) * 2, ++i) {
    content += std::to_string(x) + " 40 " + std::to_string(1 + i % 2) + " 80 re f\n";
  }
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 288 432] /Contents 4 0 R /Resources << >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  std::ofstream(path, std::ios::binary) << pdf;
  chmod(path.c_str(), 0644);
}

void BM_CupsPdfToLastByte(benchmark::State& state) {
  if (cups == nullptr) {
    state.SkipWithError("no private CUPS daemon (root only)");
    return;
  }
  for (auto _ : state) {
    const std::size_t before = printer->document_count();
    if (cupsPrintFile("label", pdf_path.c_str(), "bench", 0, nullptr) == 0) {
      state.SkipWithError(cupsLastErrorString());
      break;
    }
    if (!printer->wait_for(before + 1, std::chrono::seconds(30))) {
      std::ifstream log(cups->root + "/log/error_log");
      std::fprintf(stderr, "%s\n", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
      state.SkipWithError("the job did not reach the printer");
      break;
    }
  }
}
BENCHMARK(BM_CupsPdfToLastByte)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The same label through velnor.h: its bitmap as one raw-bitmap command, then printed.
void BM_VelnorHToLastByte(benchmark::State& state) {
  const Label& label = label_at(203);
  // Here a set bit is white, so the bitmap starts all white and black pixels clear theirs. The
  // highest bit is the leftmost: a black pixel at x = 10 turns byte 1 of its row from 0xFF into
  // 0xDF.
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
    // The width is given in bytes, the height in lines.
    VLN_DrawBinGraphics(0, 0, label.width / 8, label.height, bits.data());
    VLN_PrintLabel(1, 1);
    // Stops on the same event as BM_PrintJobToLastByte, a new document at the loopback printer,
    // which makes the two times comparable.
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
  pdf_path = dir.file("label.pdf");
  write_pdf(pdf_path);
  chmod(dir.path().c_str(), 0755);  // the filters read the PDF as lp
  if (!start_cups(dir)) stop_cups();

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
                           "BM_VelnorHToLastByte/iterations:50/real_time",
                           "BM_CupsPdfToLastByte/iterations:20/real_time"}) {
    const double seconds = reporter.seconds(name);
    if (seconds > 0)
      std::printf("%-44s %.2f ms, %.0f a second\n", name, seconds * 1e3, 1 / seconds);
  }
  benchmark::Shutdown();
  stop_cups();
  stop_server();
  return 0;
}
