#include "serve_mode.h"

#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "http_server.h"
#include "listen_address.h"
#include "printer_service.h"

namespace velnor::virtual_printer {
namespace {

constexpr char kLoopback[] = "127.0.0.1";

int fail(const std::string& message) {
  std::fprintf(stderr, "velnor-preview: %s\n", message.c_str());
  return 2;
}

}  // namespace

bool ServeFlags::requested() const {
  return (listen != nullptr && listen->count() > 0) || (http != nullptr && http->count() > 0);
}

ServeFlags add_serve_options(CLI::App& app, ServeOptions& options) {
  ServeFlags flags;
  const auto address = [](const std::string& text) {
    return parse_listen_address(text, kLoopback) ? std::string()
                                                 : "expected [HOST:]PORT, got " + text;
  };
  flags.listen = app.add_option("--listen", options.listen,
                                "run as a network printer on raw TCP at [HOST:]PORT")
                     ->expected(0, 1)
                     ->default_str(options.listen)
                     ->check(address);
  flags.http = app.add_option("--http", options.http,
                              "serve the page and the JSON API at [HOST:]PORT, or off")
                   ->expected(0, 1)
                   ->default_str(options.http)
                   ->check([address](const std::string& text) {
                     return text == "off" ? std::string() : address(text);
                   });
  app.add_option("--out", options.out_dir, "also write DIR/JOB-LABEL.png and DIR/JOB.prn");
  app.add_option("--max-job-size", options.max_job_bytes,
                 "refuse the rest of a job larger than this (e.g. 64MiB)")
      ->capture_default_str()
      ->transform(CLI::AsSizeValue(false))
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 40));
  app.add_option("--idle-timeout", options.idle_timeout_seconds,
                 "seconds a host may stay silent before its job ends")
      ->capture_default_str()
      ->check(CLI::Range(0.001, 86400.0));
  app.add_option("--max-connections", options.max_connections, "connections open at once")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{4096}));
  app.add_option("--max-labels", options.max_labels, "labels kept for the page, oldest go first")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 24));
  app.add_option("--max-kept", options.max_kept_bytes,
                 "bytes of pictures, jobs and their reports kept for the page (e.g. 256MiB)")
      ->capture_default_str()
      ->transform(CLI::AsSizeValue(false));
  return flags;
}

int run_serve_mode(const ServeOptions& options, int dpi, int width_dots) {
  // Every thread started from here leaves the two signals to the wait below.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const auto listen = parse_listen_address(options.listen, kLoopback);
  if (!listen) return fail("expected --listen [HOST:]PORT, got " + options.listen);
  std::optional<ListenAddress> http;
  if (options.http != "off") {
    http = parse_listen_address(options.http, kLoopback);
    if (!http) return fail("expected --http [HOST:]PORT, got " + options.http);
  }
  if (!options.out_dir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.out_dir, error);
    if (error) return fail("cannot make " + options.out_dir + ": " + error.message());
  }

  StoreLimits store_limits;
  store_limits.max_labels = options.max_labels;
  store_limits.max_kept_bytes = options.max_kept_bytes;
  ListenerLimits listener_limits;
  listener_limits.max_job_bytes = options.max_job_bytes;
  listener_limits.idle_timeout =
      std::chrono::milliseconds(static_cast<long long>(options.idle_timeout_seconds * 1000));
  listener_limits.max_connections = options.max_connections;
  PrinterOptions printer_options;
  printer_options.dpi = dpi;
  printer_options.width_dots = width_dots;
  printer_options.out_dir = options.out_dir;
  PrinterService printer(listener_limits, store_limits, printer_options);

  std::string error;
  if (!printer.bind(*listen, &error)) return fail(error);
  std::unique_ptr<HttpServer> page;
  if (http) {
    page = std::make_unique<HttpServer>(printer.store(), nlohmann::json::object());
    if (!page->bind(*http, &error)) return fail(error);
    page->set_about({{"listen", printer.address()},
                     {"http", page->address()},
                     {"max_job_bytes", options.max_job_bytes},
                     {"idle_timeout_seconds", options.idle_timeout_seconds},
                     {"max_connections", options.max_connections},
                     {"out", options.out_dir}});
  }

  printer.start();
  if (page) page->start();
  std::printf("velnor-preview: printer listening on %s (raw TCP)\n", printer.address().c_str());
  if (page) std::printf("velnor-preview: page on http://%s/\n", page->address().c_str());
  std::fflush(stdout);

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);

  // The jobs received go through the printer before the page goes away.
  printer.stop();
  if (page) page->stop();
  const StoreSnapshot last = printer.store().snapshot(/*with_entries=*/false);
  std::printf("velnor-preview: stopped after %llu jobs and %llu labels\n", last.jobs_received,
              last.labels_printed);
  return 0;
}

}  // namespace velnor::virtual_printer
