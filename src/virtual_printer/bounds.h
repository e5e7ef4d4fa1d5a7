// Every bound of the virtual printer, one row each. The limit structs' fields and defaults, the
// command-line options, the bounds /api/state shows, and the words of the messages that say a
// bound was reached all come from these rows; a test holds the README's table to them.
//
// A row: X(owner, member, key, kind, default, least, most, flag, noun, help), where owner is the
// field of ServeOptions that holds the member, key names the bound (its JSON key in /api/state,
// and Bound::key here), kind is kCount, kBytes or kSeconds (held as milliseconds, and written
// so in default, least and most), and noun is what a count counts.
#ifndef VELNOR_VIRTUAL_PRINTER_BOUNDS_H_
#define VELNOR_VIRTUAL_PRINTER_BOUNDS_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

// The network side: connections and the jobs they bring (ListenerLimits).
#define VELNOR_VP_LISTENER_BOUNDS(X, owner)                                                       \
  X(owner, max_job_bytes, max_job_bytes, kBytes, std::uint64_t{64} << 20, 1, kMostBytes,          \
    "--max-job-size", "bytes", "refuse the rest of a job larger than this (e.g. 64MiB)")          \
  X(owner, idle_timeout, idle_timeout_seconds, kSeconds, 30000, 1, 86400000, "--idle-timeout",    \
    "seconds", "seconds a host may stay silent before its job ends")                              \
  X(owner, job_timeout, job_timeout_seconds, kSeconds, 120000, 1, 86400000, "--job-timeout",      \
    "seconds", "seconds a host may take to send a whole job")                                     \
  X(owner, max_connections, max_connections, kCount, 16, 1, 4096, "--max-connections", "hosts",   \
    "hosts sending at once; more wait in the backlog")                                            \
  X(owner, max_pending_bytes, max_pending_bytes, kBytes, std::uint64_t{256} << 20, 1, kMostBytes, \
    "--max-pending-bytes", "bytes",                                                               \
    "bytes that jobs arriving and waiting to print may hold together; beyond it the largest job " \
    "still arriving is dropped (e.g. 256MiB)")

// What the page is shown (StoreLimits).
#define VELNOR_VP_STORE_BOUNDS(X, owner)                                                      \
  X(owner, max_labels, max_labels, kCount, 1000, 1, std::uint64_t{1} << 24, "--max-labels",   \
    "labels", "labels kept for the page, oldest go first")                                    \
  X(owner, max_jobs, max_jobs, kCount, 1000, 1, std::uint64_t{1} << 24, "--max-jobs", "jobs", \
    "jobs kept for the page; beyond it the oldest left without labels go")                    \
  X(owner, max_kept_bytes, max_kept_bytes, kBytes, std::uint64_t{256} << 20, 1, kMostBytes,   \
    "--max-kept", "bytes",                                                                    \
    "bytes of pictures, jobs and their reports kept for the page (e.g. 256MiB)")              \
  X(owner, max_events, max_events, kCount, 200, 1, std::uint64_t{1} << 20, "--max-events",    \
    "messages", "printer messages kept for the page, oldest go first")                        \
  X(owner, max_entries_per_job, max_entries_per_job, kCount, 1000, 1, std::uint64_t{1} << 24, \
    "--max-entries-per-job", "entries",                                                       \
    "actions and diagnostics kept for each job, the rest counted")

// The page's server (HttpLimits).
#define VELNOR_VP_HTTP_BOUNDS(X, owner)                                                          \
  X(owner, max_connections, max_http_connections, kCount, 32, 2, 1024, "--max-http-connections", \
    "connections", "page connections served or waiting at once; more are refused")               \
  X(owner, timeout, http_timeout_seconds, kSeconds, 5000, 100, 3600000, "--http-timeout",        \
    "seconds", "seconds a page client has to send a request, and for each read or write")        \
  X(owner, max_header_bytes, max_header_bytes, kBytes, 16 * 1024, 1024, 1 << 20,                 \
    "--max-header-size", "bytes", "bytes of a request's line and headers")                       \
  X(owner, max_headers, max_headers, kCount, 64, 8, 1024, "--max-headers", "header lines",       \
    "header lines of a request")                                                                 \
  X(owner, max_body_bytes, max_body_bytes, kBytes, 64 * 1024, 1, kMostBytes, "--max-body-size",  \
    "bytes", "bytes of a request's body, where a route reads one; a larger one is refused")      \
  X(owner, max_requests_per_connection, max_requests_per_connection, kCount, 20, 1, 1000,        \
    "--max-requests-per-connection", "requests", "requests one page connection may make")        \
  X(owner, page_limit, page_limit, kCount, 50, 1, 100000, "--page-limit", "items",               \
    "jobs or labels in one answer of the API unless it asks for fewer")                          \
  X(owner, max_page_limit, max_page_limit, kCount, 500, 1, 100000, "--max-page-limit", "items",  \
    "jobs or labels one answer of the API may be asked for")                                     \
  X(owner, max_names_listed, max_names_listed, kCount, 1000, 0, std::uint64_t{1} << 24,          \
    "--max-names-listed", "names",                                                               \
    "names of stored graphics and forms listed in /api/state (all are counted)")                 \
  X(owner, max_answer_bytes, max_answer_bytes, kBytes, std::uint64_t{1} << 20, 4096, kMostBytes, \
    "--max-answer-size", "bytes",                                                                \
    "bytes of one answer of /api/state or /api/jobs; a page of jobs ends early with its next "   \
    "page named (e.g. 1MiB)")

// The --out directory (OutLimits).
#define VELNOR_VP_OUT_BOUNDS(X, owner)                                                            \
  X(owner, max_files, max_out_files, kCount, 10000, 1, std::uint64_t{1} << 30, "--max-out-files", \
    "files",                                                                                      \
    "files the --out directory may hold of the printer's; beyond it a job's files are not "       \
    "written")                                                                                    \
  X(owner, max_bytes, max_out_bytes, kBytes, std::uint64_t{1} << 30, 1, kMostBytes,               \
    "--max-out-size", "bytes",                                                                    \
    "bytes the --out directory may hold of the printer's files; beyond it a job's files are not " \
    "written (e.g. 1GiB)")

// The studio's drawing and batches (StudioOptions).
#define VELNOR_VP_STUDIO_BOUNDS(X, owner)                                                        \
  X(owner, max_body, max_studio_body_bytes, kBytes, std::uint64_t{4} << 20, 1, kMostBytes,       \
    "--max-studio-body", "bytes",                                                                \
    "bytes of a job, or of a form with its rows, the studio takes in one request (e.g. 4MiB)")   \
  X(owner, max_drawing, max_studio_drawings, kCount, 2, 1, 64, "--max-studio-drawings",          \
    "drawings", "jobs or rows the studio draws at once; another request is answered 503")        \
  X(owner, max_rows_drawn, max_studio_rows, kCount, 50, 1, 1000, "--max-studio-rows", "rows",    \
    "rows of a table the studio draws in one answer")

// Every row, each with the field of ServeOptions that holds its owner.
#define VELNOR_VP_BOUNDS(X)                     \
  VELNOR_VP_LISTENER_BOUNDS(X, listener)        \
  VELNOR_VP_STORE_BOUNDS(X, store)              \
  VELNOR_VP_HTTP_BOUNDS(X, http_limits)         \
  VELNOR_VP_OUT_BOUNDS(X, printer.out_limits)   \
  VELNOR_VP_STUDIO_BOUNDS(X, studio)

namespace velnor::virtual_printer {

// 1 TiB, or all that a 32-bit program can count.
inline constexpr std::uint64_t kMostBytes =
    std::numeric_limits<std::size_t>::max() < (std::uint64_t{1} << 40)
        ? std::numeric_limits<std::size_t>::max()
        : std::uint64_t{1} << 40;

enum class BoundKind { kCount, kBytes, kSeconds };

struct BoundRow {
  const char* key;
  BoundKind kind;
  std::uint64_t default_value;
  std::uint64_t least;
  std::uint64_t most;
  const char* flag;
  const char* noun;
  const char* help;
};

#define VELNOR_VP_BOUND_ROW(owner, member, key, kind, value, least, most, flag, noun, help) \
  {#key, BoundKind::kind, value, least, most, flag, noun, help},
inline constexpr BoundRow kBoundRows[] = {VELNOR_VP_BOUNDS(VELNOR_VP_BOUND_ROW)};
#undef VELNOR_VP_BOUND_ROW

#define VELNOR_VP_BOUND_NAME(owner, member, key, ...) key,
enum class Bound : std::size_t { VELNOR_VP_BOUNDS(VELNOR_VP_BOUND_NAME) };
#undef VELNOR_VP_BOUND_NAME

constexpr const BoundRow& row_of(Bound bound) {
  return kBoundRows[static_cast<std::size_t>(bound)];
}

// The type a bound of a kind is held in.
template <BoundKind kind>
struct BoundValue {
  using Type = std::size_t;
  static constexpr Type make(std::uint64_t value) { return static_cast<Type>(value); }
};
template <>
struct BoundValue<BoundKind::kSeconds> {
  using Type = std::chrono::milliseconds;
  static constexpr Type make(std::uint64_t value) { return Type(static_cast<long long>(value)); }
};

// A field of a limit struct, with its default from its row.
#define VELNOR_VP_BOUND_FIELD(owner, member, key, kind, ...) \
  BoundValue<BoundKind::kind>::Type member =                 \
      BoundValue<BoundKind::kind>::make(row_of(Bound::key).default_value);

// A bound's value as messages say it: "16 MiB", "30 s", "1000 labels".
std::string bound_text(Bound bound, std::uint64_t value);
std::string bound_text(Bound bound, std::chrono::milliseconds value);

}  // namespace velnor::virtual_printer

#endif  // VELNOR_VIRTUAL_PRINTER_BOUNDS_H_
