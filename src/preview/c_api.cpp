// The C API over Printer: no exception crosses it; names handed out live in the handle.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "preview/png_encode.h"
#include "preview/printer.h"
#include "velnor_preview.h"

using velnor::preview::JobLimits;
using velnor::preview::Printer;

// The handle C callers hold: the printer together with copies of its name lists, kept here so that
// the character pointers given out have an owner that outlives the call.
struct VlnpPrinter {
  explicit VlnpPrinter(int dpi, int width) : printer(dpi, width) {}
  Printer printer;
  // Snapshots behind the names handed out: valid until the next feed, clear or destroy.
  std::vector<std::string> graphic_names;
  std::vector<std::string> form_names;
  // False makes the next name query copy both lists again; feeding, ending a job and clearing the
  // output reset it.
  bool names_fresh = false;

  // Refreshes both lists at once, so asking for form names after graphic names does not disturb
  // pointers already given out. The flag is set last: if a copy throws, the next query tries
  // again.
  void refresh_names() {
    if (names_fresh) return;
    graphic_names = printer.graphic_names();
    form_names = printer.form_names();
    names_fresh = true;
  }
};

namespace {

// Every failure that can reach here is an allocation that failed: the printer is ready again.
template <typename Call>
int guarded(Call call) {
  try {
    return call();
  } catch (...) {
    return VLNP_E_MEMORY;
  }
}

void to_c(const JobLimits& from, VlnpJobLimits* to) {
#define VELNOR_PREVIEW_COPY(type, field, ...) to->field = from.field;
  VLNP_JOB_LIMITS(VELNOR_PREVIEW_COPY)
#undef VELNOR_PREVIEW_COPY
}

// The index-th of a printer's records into *out, field by field; VLNP_E_ARGUMENT for a null or
// an index beyond them.
template <typename Record, typename Out, typename Fill>
int record(const VlnpPrinter* printer, const std::vector<Record>& (Printer::*records)() const,
           size_t index, Out* out, Fill fill) {
  if (printer == nullptr || out == nullptr || index >= (printer->printer.*records)().size()) {
    return VLNP_E_ARGUMENT;
  }
  fill((printer->printer.*records)()[index], out);
  return 0;
}

// The index-th stored name, from the snapshot taken at the first ask after a change.
const char* stored_name(const VlnpPrinter* printer, size_t index,
                        std::vector<std::string> VlnpPrinter::*names) {
  if (printer == nullptr) return nullptr;
  try {
    auto* mutable_printer = const_cast<VlnpPrinter*>(printer);
    mutable_printer->refresh_names();
    const std::vector<std::string>& list = printer->*names;
    return index < list.size() ? list[index].c_str() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

// The index-th label as a PNG; false when the encoder failed.
bool encoded_label(const VlnpPrinter* printer, size_t index, std::vector<std::uint8_t>* png) {
  return velnor::preview::encode_png(printer->printer.labels()[index], png);
}

}  // namespace

extern "C" {

VLNP_API VlnpPrinter* vlnp_create(int dpi, int width_dots) {
  try {
    return new VlnpPrinter(dpi, width_dots);  // Printer refuses another dpi or width by throwing
  } catch (...) {
    return nullptr;
  }
}

// Null is accepted, as delete ignores it. Pointers obtained from the handle's name lists end here.
VLNP_API void vlnp_destroy(VlnpPrinter* printer) { delete printer; }

VLNP_API int vlnp_feed(VlnpPrinter* printer, const void* data, size_t length) {
  // Null data is accepted when the length is 0, so an empty feed is no error.
  if (printer == nullptr || (data == nullptr && length > 0)) return VLNP_E_ARGUMENT;
  return guarded([&] {
    // Reset before feeding, so the names count as stale even if the feed throws halfway.
    printer->names_fresh = false;
    printer->printer.feed(data, length);
    return 0;
  });
}

VLNP_API int vlnp_end_job(VlnpPrinter* printer) {
  if (printer == nullptr) return VLNP_E_ARGUMENT;
  return guarded([&] {
    printer->names_fresh = false;
    printer->printer.end_job();
    return 0;
  });
}

VLNP_API size_t vlnp_label_count(const VlnpPrinter* printer) {
  return printer == nullptr ? 0 : printer->printer.labels().size();
}

VLNP_API int vlnp_label(const VlnpPrinter* printer, size_t index, VlnpLabel* label) {
  return record(printer, &Printer::labels, index, label, [](const auto& printed, VlnpLabel* to) {
    to->width = printed.width;
    to->height = printed.height;
    to->stride = printed.stride;
    to->copies = printed.copies;
    to->job = printed.job;
    to->bits = printed.bits.data();
  });
}

VLNP_API int vlnp_label_png(const VlnpPrinter* printer, size_t index, unsigned char** png,
                            size_t* size) {
  if (printer == nullptr || png == nullptr || size == nullptr ||
      index >= printer->printer.labels().size()) {
    return VLNP_E_ARGUMENT;
  }
  *png = nullptr;
  *size = 0;
  return guarded([&] {
    std::vector<std::uint8_t> encoded;
    if (!encoded_label(printer, index, &encoded)) return VLNP_E_ENCODE;
    auto* block = static_cast<unsigned char*>(std::malloc(encoded.size()));
    if (block == nullptr) return VLNP_E_MEMORY;
    std::memcpy(block, encoded.data(), encoded.size());
    *png = block;
    *size = encoded.size();
    return 0;
  });
}

VLNP_API int vlnp_label_write_png(const VlnpPrinter* printer, size_t index, const char* path) {
  if (printer == nullptr || path == nullptr || index >= printer->printer.labels().size()) {
    return VLNP_E_ARGUMENT;
  }
  return guarded([&] {
    std::vector<std::uint8_t> encoded;
    if (!encoded_label(printer, index, &encoded)) return VLNP_E_ENCODE;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return VLNP_E_IO;
    const bool written = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
      std::remove(path);
      return VLNP_E_IO;
    }
    return 0;
  });
}

// Releases with the same C runtime that allocated the block, which matters when the caller is
// linked to another one. Null is accepted.
VLNP_API void vlnp_free(void* block) { std::free(block); }

VLNP_API size_t vlnp_diagnostic_count(const VlnpPrinter* printer) {
  return printer == nullptr ? 0 : printer->printer.diagnostics().size();
}

VLNP_API int vlnp_diagnostic(const VlnpPrinter* printer, size_t index, VlnpDiagnostic* diagnostic) {
  return record(printer, &Printer::diagnostics, index, diagnostic,
                [](const auto& found, VlnpDiagnostic* to) {
                  to->job = found.job;
                  to->offset = found.offset;
                  to->line = found.line;
                  to->label = found.label;
                  to->message = found.message.c_str();
                });
}

VLNP_API size_t vlnp_action_count(const VlnpPrinter* printer) {
  return printer == nullptr ? 0 : printer->printer.actions().size();
}

VLNP_API int vlnp_action(const VlnpPrinter* printer, size_t index, VlnpAction* action) {
  return record(printer, &Printer::actions, index, action, [](const auto& found, VlnpAction* to) {
    to->job = found.job;
    to->line = found.line;
    to->label = found.label;
    to->command = found.command.c_str();
    to->text = found.text.c_str();
  });
}

VLNP_API int vlnp_clear_output(VlnpPrinter* printer) {
  if (printer == nullptr) return VLNP_E_ARGUMENT;
  printer->printer.clear_output();
  printer->names_fresh = false;
  return 0;
}

VLNP_API size_t vlnp_graphic_count(const VlnpPrinter* printer) {
  // Asks the printer directly, so counting does not copy the name lists.
  return printer == nullptr ? 0 : printer->printer.graphic_count();
}

VLNP_API const char* vlnp_graphic_name(const VlnpPrinter* printer, size_t index) {
  return stored_name(printer, index, &VlnpPrinter::graphic_names);
}

VLNP_API size_t vlnp_form_count(const VlnpPrinter* printer) {
  return printer == nullptr ? 0 : printer->printer.form_count();
}

VLNP_API const char* vlnp_form_name(const VlnpPrinter* printer, size_t index) {
  return stored_name(printer, index, &VlnpPrinter::form_names);
}

VLNP_API int vlnp_label_size(const VlnpPrinter* printer, int* width, int* height) {
  if (printer == nullptr || width == nullptr || height == nullptr) return VLNP_E_ARGUMENT;
  *width = printer->printer.label_width();
  *height = printer->printer.label_height();
  return 0;
}

VLNP_API int vlnp_set_output_budget(VlnpPrinter* printer, size_t bytes) {
  if (printer == nullptr) return VLNP_E_ARGUMENT;
  printer->printer.set_output_budget(bytes);
  return 0;
}

VLNP_API int vlnp_default_job_limits(VlnpJobLimits* limits) {
  if (limits == nullptr) return VLNP_E_ARGUMENT;
  // The defaults are those of a freshly built JobLimits, so no printer is needed to ask for them.
  to_c(JobLimits(), limits);
  return 0;
}

VLNP_API int vlnp_job_limits(const VlnpPrinter* printer, VlnpJobLimits* limits) {
  if (printer == nullptr || limits == nullptr) return VLNP_E_ARGUMENT;
  to_c(printer->printer.job_limits(), limits);
  return 0;
}

VLNP_API int vlnp_set_job_limits(VlnpPrinter* printer, const VlnpJobLimits* limits) {
  if (printer == nullptr || limits == nullptr) return VLNP_E_ARGUMENT;
  JobLimits set;
#define VELNOR_PREVIEW_SET(type, field, ...)                             \
  if (!velnor::preview::settable(limits->field)) return VLNP_E_ARGUMENT; \
  set.field = limits->field;
  VLNP_JOB_LIMITS(VELNOR_PREVIEW_SET)
#undef VELNOR_PREVIEW_SET
  printer->printer.set_job_limits(set);
  return 0;
}

VLNP_API int vlnp_cancel_job(VlnpPrinter* printer) {
  if (printer == nullptr) return VLNP_E_ARGUMENT;
  printer->printer.cancel_job();
  // Says only that the request was passed on, not that the job has stopped.
  return 0;
}

}  // extern "C"
