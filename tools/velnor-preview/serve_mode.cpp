#include "serve_mode.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>

#include "listen_address.h"
#include "net.h"

namespace velnor::tools {
namespace {

namespace vp = velnor::virtual_printer;
using vp::Bound;
using vp::BoundKind;
using vp::BoundRow;
using vp::row_of;

// "30", "0.5": seconds as the options take them.
std::string seconds_text(std::chrono::milliseconds value) {
  std::ostringstream text;
  text << static_cast<double>(value.count()) / 1000;
  return text.str();
}

// A bound's option, from its row: a count in its range, a size ("64MiB"), or seconds.
void add_bound(CLI::App& app, Bound bound, std::size_t& value) {
  const BoundRow& row = row_of(bound);
  CLI::Option* option = app.add_option(row.flag, value, row.help)->capture_default_str();
  if (row.kind == BoundKind::kBytes) option->transform(CLI::AsSizeValue(false));
  option->check(
      CLI::Range(static_cast<std::size_t>(row.least), static_cast<std::size_t>(row.most)));
}

void add_bound(CLI::App& app, Bound bound, std::chrono::milliseconds& value) {
  const BoundRow& row = row_of(bound);
  app.add_option_function<double>(
         row.flag,
         [&value](double seconds) {
           value = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
         },
         row.help)
      ->default_str(seconds_text(value))
      ->check(
          CLI::Range(static_cast<double>(row.least) / 1000, static_cast<double>(row.most) / 1000));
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
#define VELNOR_ADD_BOUND(owner, member, key, ...) add_bound(app, Bound::key, options.owner.member);
  VELNOR_VP_BOUNDS(VELNOR_ADD_BOUND)
#undef VELNOR_ADD_BOUND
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
