#include "serve_mode.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "listen_address.h"
#include "net.h"

namespace velnor::tools {
namespace {

namespace vp = velnor::virtual_printer;

std::chrono::milliseconds milliseconds_of(double seconds) {
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

template <typename Number>
CLI::Option* add_bound(CLI::App& app, const std::string& name, Number& value,
                       const std::string& what, Number least, Number most) {
  return app.add_option(name, value, what)->capture_default_str()->check(CLI::Range(least, most));
}

}  // namespace

bool ServeArguments::requested() const {
  return studio || (listen != nullptr && listen->count() > 0) ||
         (http != nullptr && http->count() > 0);
}

void add_serve_options(CLI::App& app, ServeArguments& arguments) {
  vp::ServeOptions& options = arguments.options;
  const auto address = [](const std::string& text) {
    return vp::parse_listen_address(text, vp::kDefaultHost) ? std::string()
                                                            : "expected [HOST:]PORT, got " + text;
  };
  arguments.listen = app.add_option("--listen", options.listen,
                                    "run as a network printer on raw TCP at [HOST:]PORT")
                         ->expected(0, 1)
                         ->default_str(options.listen)
                         ->check(address);
  arguments.http = app.add_option("--http", options.http,
                                  "serve the page and the JSON API at [HOST:]PORT, or off")
                       ->expected(0, 1)
                       ->default_str(options.http)
                       ->check([address](const std::string& text) {
                         return text == "off" ? std::string() : address(text);
                       });
  app.add_option("--out", options.out_dir,
                 "also write DIR/JOB-LABEL.png and DIR/JOB.prn, and keep there the jobs a stop "
                 "leaves unprinted");
  // 1 TiB, or all that a 32-bit program can count.
  const std::size_t most_bytes = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::uint64_t{1} << 40, std::numeric_limits<std::size_t>::max()));
  app.add_option("--max-out-size", options.printer.out_limits.max_bytes,
                 "bytes the --out directory may hold of the printer's files; beyond it a job's "
                 "files are not written (e.g. 1GiB)")
      ->capture_default_str()
      ->transform(CLI::AsSizeValue(false))
      ->check(CLI::Range(std::size_t{1}, most_bytes));
  add_bound(app, "--max-out-files", options.printer.out_limits.max_files,
            "files the --out directory may hold of the printer's; beyond it a job's files are "
            "not written",
            std::size_t{1}, std::size_t{1} << 30);
  app.add_option("--max-job-size", options.listener.max_job_bytes,
                 "refuse the rest of a job larger than this (e.g. 64MiB)")
      ->capture_default_str()
      ->transform(CLI::AsSizeValue(false))
      ->check(CLI::Range(std::size_t{1}, most_bytes));
  app.add_option("--max-pending-bytes", options.listener.max_pending_bytes,
                 "bytes that jobs arriving and waiting to print may hold together; beyond it "
                 "the largest job still arriving is dropped (e.g. 256MiB)")
      ->capture_default_str()
      ->transform(CLI::AsSizeValue(false))
      ->check(CLI::Range(std::size_t{1}, most_bytes));
  add_bound(app, "--idle-timeout", arguments.idle_timeout_seconds,
            "seconds a host may stay silent before its job ends", 0.001, 86400.0);
  add_bound(app, "--job-timeout", arguments.job_timeout_seconds,
            "seconds a host may take to send a whole job", 0.001, 86400.0);
  add_bound(app, "--max-connections", options.listener.max_connections,
            "hosts sending at once; more wait in the backlog", std::size_t{1}, std::size_t{4096});
  add_bound(app, "--max-labels", options.store.max_labels,
            "labels kept for the page, oldest go first", std::size_t{1}, std::size_t{1} << 24);
  app.add_option("--max-kept", options.store.max_kept_bytes,
                 "bytes of pictures, jobs and their reports kept for the page (e.g. 256MiB)")
      ->capture_default_str()
      ->transform(CLI::AsSizeValue(false));
  add_bound(app, "--max-events", options.store.max_events,
            "printer messages kept for the page, oldest go first", std::size_t{1},
            std::size_t{1} << 20);
  add_bound(app, "--max-entries-per-job", options.store.max_entries_per_job,
            "actions and diagnostics kept for each job, the rest counted", std::size_t{1},
            std::size_t{1} << 24);
  add_bound(app, "--max-http-connections", options.http_limits.max_connections,
            "page connections served or waiting at once; more are refused", std::size_t{2},
            std::size_t{1024});
  add_bound(app, "--http-timeout", arguments.http_timeout_seconds,
            "seconds a page client has to send a request, and for each read or write", 0.1, 3600.0);
  add_bound(app, "--page-limit", options.http_limits.page_limit,
            "jobs or labels in one answer of the API unless it asks for fewer", std::size_t{1},
            options.http_limits.max_page_limit);
  app.add_flag("--studio", arguments.studio,
               "serve the studio alone (the page at /studio, no raw TCP port)");
  app.add_option("--studio-printer", options.studio.printers,
                 "a printer the studio may print batches to besides this one (repeatable)");
  app.add_option("--allow-host", options.http_limits.allow_hosts,
                 "a name the page answers to besides the machine's own (repeatable)");
}

int run_serve_mode(ServeArguments arguments, int dpi, int width_dots,
                   const preview::JobLimits& job_limits) {
  // Every thread started from here leaves the stop request to the wait below.
  vp::net::prepare_process();
  vp::ServeOptions& options = arguments.options;
  options.printer.dpi = dpi;
  options.printer.width_dots = width_dots;
  options.printer.job_limits = job_limits;
  options.listener.idle_timeout = milliseconds_of(arguments.idle_timeout_seconds);
  options.listener.job_timeout = milliseconds_of(arguments.job_timeout_seconds);
  options.http_limits.timeout = milliseconds_of(arguments.http_timeout_seconds);

  if (arguments.studio) {
    if (arguments.listen->count() > 0) {
      std::fprintf(stderr, "velnor-preview: --studio serves no raw TCP port: leave out --listen\n");
      return 2;
    }
    if (options.http == "off") {
      std::fprintf(stderr, "velnor-preview: --studio needs the page: leave out --http off\n");
      return 2;
    }
    options.listen = "off";
  }
  vp::Server server(options);
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "velnor-preview: %s\n", error.c_str());
    return 2;
  }
  if (!server.printer_address().empty()) {
    std::printf("velnor-preview: printer listening on %s (raw TCP)\n",
                server.printer_address().c_str());
  }
  if (!server.page_address().empty()) {
    std::printf("velnor-preview: page on http://%s/\n", server.page_address().c_str());
    std::printf("velnor-preview: studio on http://%s/studio\n", server.page_address().c_str());
  }
  std::fflush(stdout);

  const std::string signal_name = vp::net::wait_for_stop();
  const std::vector<vp::UnprintedJob> unprinted = server.stop();
  const vp::StoreSnapshot last = server.store().snapshot(/*with_entries=*/false);
  for (const vp::UnprintedJob& job : unprinted) {
    std::printf("velnor-preview: job %u from %s (%zu bytes) not printed whole: %s; %s\n", job.id,
                job.source.empty() ? "?" : job.source.c_str(), job.size, job.why.c_str(),
                job.kept_as.empty() ? ("its bytes are not kept (" + job.why_not_kept + ")").c_str()
                                    : ("kept as " + job.kept_as).c_str());
  }
  const vp::OutDirectory& out = server.out();
  const std::string not_written =
      out.refused() == 0 ? std::string()
                         : "; " + std::to_string(out.refused()) + " files not written to " +
                               out.path() + ", which holds its bound of " + out.bounds_text();
  std::printf("velnor-preview: stopped on %s after %llu jobs and %llu labels%s\n",
              signal_name.c_str(), last.jobs_printed, last.labels_printed, not_written.c_str());
  return 0;
}

}  // namespace velnor::tools
