// Render mode: the whole job file is fed at once, as a spool file reaches a printer.
#include "render_mode.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "preview/png_encode.h"

namespace velnor::tools {

namespace {

// A bound's option, refusing what the printer refuses to set.
template <typename Value>
void add_limit(CLI::App& app, const char* option, Value& bound, const char* meaning) {
  app.add_option(option, bound, meaning)
      ->capture_default_str()
      ->check(CLI::Validator(
          [](std::string& text) {
            Value value{};
            if (!CLI::detail::lexical_cast(text, value) || !preview::settable(value)) {
              return "not a value this bound takes: " + text;
            }
            return std::string();
          },
          ""));
}

}  // namespace

void add_render_options(CLI::App& app, RenderOptions& options) {
  app.add_option("job", options.job, "job file in the printer's command language (a .prn)");
  app.add_option("-o,--output", options.output,
                 "PNG to write; with several labels label-1.png, label-2.png, ...");
  app.add_option("--dpi", options.dpi, "printer resolution")->check(CLI::IsMember({203, 300}));
  app.add_option("--width", options.width, "label width in dots (default 812 or 1218)")
      ->check(CLI::Range(1, 32767));  // as Printer takes it
  app.add_flag("--log", options.log, "print the parsed commands and printer actions");
  preview::JobLimits& limits = options.limits;
#define VELNOR_PREVIEW_OPTION(type, field, counter, value, option, key, noun, meaning) \
  add_limit(app, option, limits.field, meaning);
  VLNP_JOB_LIMITS(VELNOR_PREVIEW_OPTION)
#undef VELNOR_PREVIEW_OPTION
}

// With three labels, index 0 turns "out/label.png" into "out/label-1.png". A single label, or
// none, leaves the name as given.
std::string label_path(const std::string& output, std::size_t index, std::size_t count) {
  if (count <= 1) return output;
  const std::size_t slash = output.find_last_of('/');
  std::size_t dot = output.find_last_of('.');
  // A dot before the last slash belongs to a directory, not to an extension. For "jobs.d/label"
  // the number therefore goes at the end, giving "jobs.d/label-1" and not "jobs-1.d/label".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    dot = output.size();
  }
  return output.substr(0, dot) + "-" + std::to_string(index + 1) + output.substr(dot);
}

int run_render(const RenderOptions& options) {
  std::ifstream in(options.job, std::ios::binary);
  if (!in) {
    std::cerr << "velnor-preview: cannot read " << options.job << "\n";
    return 2;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::cerr << "velnor-preview: cannot read " << options.job << "\n";
    return 2;
  }
  preview::Printer printer(options.dpi, options.width);
  printer.set_command_log(options.log);
  printer.set_job_limits(options.limits);
  printer.feed(bytes.data(), bytes.size());
  printer.end_job();

  if (options.log) {
    for (const std::string& line : printer.command_log()) std::cout << line << "\n";
    for (const preview::Action& action : printer.actions()) {
      std::cout << "job " << action.job << " line " << action.line << ": " << action.command << ": "
                << action.text << "\n";
    }
  }
  for (const preview::Diagnostic& diagnostic : printer.diagnostics()) {
    std::cerr << options.job << ": line " << diagnostic.line << " (byte " << diagnostic.offset
              << "): " << diagnostic.message << "\n";
  }
  int status = 0;
  const auto& labels = printer.labels();
  // Numbered names beside a device or a pipe ("/dev/null-1") would be files nobody asked for.
  std::error_code error;
  const auto kind = std::filesystem::status(options.output, error).type();
  if (labels.size() > 1 && kind != std::filesystem::file_type::not_found &&
      kind != std::filesystem::file_type::regular) {
    std::cerr << "velnor-preview: the job prints " << labels.size() << " labels and "
              << options.output
              << " is not a regular file: give -o a file name (label.png writes label-1.png, "
                 "label-2.png, ...)\n";
    return 2;
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string path = label_path(options.output, i, labels.size());
    std::vector<std::uint8_t> png;
    std::ofstream out(path, std::ios::binary);
    if (!preview::encode_png(labels[i], &png) ||
        !out.write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()))) {
      std::cerr << "velnor-preview: cannot write " << path << "\n";
      status = 3;
      continue;
    }
    std::cerr << "wrote " << path << " (" << labels[i].width << "x" << labels[i].height << " dots, "
              << labels[i].copies << (labels[i].copies == 1 ? " copy" : " copies") << ")\n";
  }
  if (labels.empty()) std::cerr << options.job << ": no label printed\n";
  return status;
}

}  // namespace velnor::tools
