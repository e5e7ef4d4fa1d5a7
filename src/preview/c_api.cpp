// The C API over Printer: no exception crosses it; names handed out live in the handle.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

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

// Runs the body of an API call and passes its result code through. An exception must not unwind
// into a C caller, so whatever is thrown becomes VLNP_E_MEMORY here.
template <typename Call>
int guarded(Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return VLNP_E_MEMORY;
  } catch (...) {
    return VLNP_E_MEMORY;
  }
}

// Copies field by field between the C++ and C structs. vlnp_set_job_limits does the reverse by
// hand, so a new limit has to be added in both places.
void to_c(const JobLimits& from, VlnpJobLimits* to) {
  to->elements = from.elements;
  to->letters = from.letters;
  to->dots = from.dots;
  to->labels = from.labels;
  to->form_recalls = from.form_recalls;
  to->form_depth = from.form_depth;
  to->diagnostics = from.diagnostics;
  to->actions = from.actions;
  to->seconds = from.seconds;
}

}  // namespace

extern "C" {

VLNP_API VlnpPrinter* vlnp_create(int dpi, int width_dots) {
  // Width 0 and kMaxSide itself are both accepted; the resolution must be exactly 203 or 300.
  if ((dpi != 203 && dpi != 300) || width_dots < 0 || width_dots > Printer::kMaxSide) {
    return nullptr;
  }
  try {
    // Allocation and construction can both throw, and the caller sees either as a null handle.
    return new VlnpPrinter(dpi, width_dots);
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
  // The null tests come first because the index test already reads through printer.
  if (printer == nullptr || label == nullptr || index >= printer->printer.labels().size()) {
    return VLNP_E_ARGUMENT;
  }
  const auto& printed = printer->printer.labels()[index];
  label->width = printed.width;
  label->height = printed.height;
  label->stride = printed.stride;
  label->copies = printed.copies;
  label->job = printed.job;
  // Points at the label's own packed rows, stride bytes each; nothing is allocated for the caller,
  // who must not free it.
  label->bits = printed.bits.data();
  return 0;
}

VLNP_API int vlnp_label_png(const VlnpPrinter* printer, size_t index, unsigned char** png,
                            size_t* size) {
  if (printer == nullptr || png == nullptr || size == nullptr ||
      index >= printer->printer.labels().size()) {
    return VLNP_E_ARGUMENT;
  }
  *png = nullptr;
  *size = 0;
  // Both outputs are already cleared, so a failure from here on leaves the caller a null block and
  // size 0.
  return guarded([&] {
    const auto& printed = printer->printer.labels()[index];
    std::vector<std::uint8_t> encoded;
    if (!velnor::preview::encode_png(printed.width, printed.height, printed.stride,
                                     printed.bits.data(), &encoded)) {
      return VLNP_E_ENCODE;
    }
    // The vector dies with this call, so the bytes move to a malloc block the caller owns and
    // returns through vlnp_free. Nothing after this allocation can throw, so the block cannot
    // leak.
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
    const auto& printed = printer->printer.labels()[index];
    std::vector<std::uint8_t> encoded;
    // Encoded before the file is opened, so a failed encoding leaves an existing file at path
    // untouched.
    if (!velnor::preview::encode_png(printed.width, printed.height, printed.stride,
                                     printed.bits.data(), &encoded)) {
      return VLNP_E_ENCODE;
    }
    // Binary mode keeps the bytes from newline translation. Opening also empties an existing file,
    // so its old content is gone even if the write then fails.
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return VLNP_E_IO;
    const bool written = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
    // Closed even after a short write, and its result counts: buffered bytes may reach the disk
    // only now, so a full disk can first show up here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
      // Removes the partial file, so a failed call does not leave a truncated image behind.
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
  if (printer == nullptr || diagnostic == nullptr ||
      index >= printer->printer.diagnostics().size()) {
    return VLNP_E_ARGUMENT;
  }
  const auto& found = printer->printer.diagnostics()[index];
  diagnostic->job = found.job;
  diagnostic->offset = found.offset;
  diagnostic->line = found.line;
  diagnostic->label = found.label;
  // Borrowed from the stored diagnostic, not a copy for the caller to free.
  diagnostic->message = found.message.c_str();
  return 0;
}

VLNP_API size_t vlnp_action_count(const VlnpPrinter* printer) {
  return printer == nullptr ? 0 : printer->printer.actions().size();
}

VLNP_API int vlnp_action(const VlnpPrinter* printer, size_t index, VlnpAction* action) {
  if (printer == nullptr || action == nullptr || index >= printer->printer.actions().size()) {
    return VLNP_E_ARGUMENT;
  }
  const auto& found = printer->printer.actions()[index];
  action->job = found.job;
  action->line = found.line;
  action->label = found.label;
  // Both strings are borrowed from the stored action, like a diagnostic's message.
  action->command = found.command.c_str();
  action->text = found.text.c_str();
  return 0;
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
  if (printer == nullptr) return nullptr;
  try {
    // The query is const for the caller but may refill the cached lists, hence the cast. A name
    // lookup can therefore write to the handle, and two threads must not do it at once.
    auto* mutable_printer = const_cast<VlnpPrinter*>(printer);
    mutable_printer->refresh_names();
    // Checked against the list just refreshed; an index past its end gives null.
    return index < printer->graphic_names.size() ? printer->graphic_names[index].c_str() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

VLNP_API size_t vlnp_form_count(const VlnpPrinter* printer) {
  return printer == nullptr ? 0 : printer->printer.form_count();
}

VLNP_API const char* vlnp_form_name(const VlnpPrinter* printer, size_t index) {
  if (printer == nullptr) return nullptr;
  try {
    auto* mutable_printer = const_cast<VlnpPrinter*>(printer);
    mutable_printer->refresh_names();
    return index < printer->form_names.size() ? printer->form_names[index].c_str() : nullptr;
  } catch (...) {
    return nullptr;
  }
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
  // NaN fails the comparison too.
  if (printer == nullptr || limits == nullptr || limits->form_depth < 0 || !(limits->seconds > 0)) {
    // Nothing has been changed yet, so refused limits leave the earlier ones in force. A
    // form_depth of 0 passes, while seconds must be above 0.
    return VLNP_E_ARGUMENT;
  }
  // Every field is replaced, so to change one limit a caller first reads the current set with
  // vlnp_job_limits.
  JobLimits set;
  set.elements = limits->elements;
  set.letters = limits->letters;
  set.dots = limits->dots;
  set.labels = limits->labels;
  set.form_recalls = limits->form_recalls;
  set.form_depth = limits->form_depth;
  set.diagnostics = limits->diagnostics;
  set.actions = limits->actions;
  set.seconds = limits->seconds;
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
