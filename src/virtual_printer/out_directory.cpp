#include "out_directory.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>

#include "net.h"

namespace velnor::virtual_printer {
namespace {

// Reads a whole number at the front of text; what follows it in *rest.
std::optional<unsigned> leading_number(std::string_view text, std::string_view* rest) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return {};
  *rest = text.substr(static_cast<std::size_t>(end - text.data()));
  return value;
}

// The job id of a file the printer writes ("12.prn", "12-3.png"); nothing for another name.
std::optional<unsigned> job_of(std::string_view name) {
  std::string_view rest;
  const std::optional<unsigned> job = leading_number(name, &rest);
  if (!job) return {};
  if (rest == ".prn") return job;
  std::string_view after_label;
  if (rest.empty() || rest.front() != '-' || !leading_number(rest.substr(1), &after_label)) {
    return {};
  }
  return after_label == ".png" ? job : std::nullopt;
}

}  // namespace

OutDirectory::OutDirectory(std::string path, OutLimits limits)
    : path_(std::move(path)), limits_(limits) {}

bool OutDirectory::open(std::string* error) {
  if (!enabled()) return true;
  namespace fs = std::filesystem;
  std::error_code failure;
  fs::create_directories(path_, failure);
  if (failure) {
    *error = "cannot make " + path_ + ": " + failure.message();
    return false;
  }
  fs::directory_iterator entry(path_, failure);
  for (; !failure && entry != fs::directory_iterator(); entry.increment(failure)) {
    const std::optional<unsigned> job = job_of(entry->path().filename().string());
    if (!job) continue;
    if (*job > last_id_) last_id_ = *job;
    std::error_code ignored;
    const auto status = entry->symlink_status(ignored);
    ++files_;
    if (fs::is_regular_file(status)) {
      const auto size = entry->file_size(ignored);
      if (!ignored) bytes_ += static_cast<std::size_t>(size);
    }
  }
  if (failure) {
    *error = "cannot read " + path_ + ": " + failure.message();
    return false;
  }
  return true;
}

OutDirectory::Outcome OutDirectory::write(const std::string& name, const std::string& bytes,
                                          std::string* message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (files_ >= limits_.max_files ||
      bytes.size() > limits_.max_bytes - std::min(bytes_, limits_.max_bytes)) {
    ++refused_;
    *message = "not written to " + path_ + ": it would pass its bound of " + bounds_text();
    return Outcome::kFull;
  }
  const std::string path = path_ + "/" + name;
  std::string error;
  if (!net::write_new_file(path, bytes, &error)) {
    *message = "cannot write " + path + ": " + error;
    return Outcome::kFailed;
  }
  ++files_;
  bytes_ += bytes.size();
  return Outcome::kWritten;
}

unsigned long long OutDirectory::refused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refused_;
}

std::string OutDirectory::bounds_text() const {
  return bound_text(Bound::max_out_files, limits_.max_files) + " or " +
         std::to_string(limits_.max_bytes) + " " + row_of(Bound::max_out_bytes).noun;
}

}  // namespace velnor::virtual_printer
