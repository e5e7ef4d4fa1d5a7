// The merge's readers fuzzed with rows as a page or a file gives them: whatever the text,
// reading, mapping and checking end, and a table that passes the checks makes a batch in which
// no value adds or splits a line (each row is exactly its recall's lines).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "merge/merge.h"

namespace {

namespace merge = velnor::merge;

const merge::Form& shipping_form() {
  static const merge::Form form = [] {
    std::ifstream in(VELNOR_MERGE_FORM, std::ios::binary);
    const std::string job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    const auto read = merge::read_form(job, &error);
    if (!read) std::abort();
    return *read;
  }();
  return form;
}

std::size_t lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The same bytes as a form job: read or refused, never more.
  std::string error;
  (void)merge::read_form(text, &error);

  const merge::Form& form = shipping_form();
  const auto table = merge::read_rows(text, &error);
  if (!table) return 0;
  const auto mapping = merge::map_columns(form, *table, &error);
  if (!mapping) return 0;
  if (!merge::check_rows(form, *table, *mapping, 1).empty()) return 0;
  const std::string batch = merge::batch_job(form, *table, *mapping);
  // N, FR, ?, a line per field, W: nothing a value holds makes another line.
  if (lines(batch) != lines(form.download) + table->rows.size() * (form.fields.size() + 4)) {
    std::abort();
  }
  return 0;
}
