// Data merge. The bytes of 1,000 shipping labels sent as one batch of form recalls against the
// same labels each written whole as the sample program writes its label, graphic and all (the
// goal: at most one fifth), and rows drawn per second as
// pictures against drawing each label's whole job (the goal: at least 1,000 rows a second on
// one core).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "merge/merge.h"
#include "preview/png_encode.h"
#include "preview/printer.h"

namespace {

namespace merge = velnor::merge;
using Clock = std::chrono::steady_clock;

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// count rows of the shipping form's columns, each of its own values.
merge::Table rows(int count) {
  merge::Table table;
  table.columns = {"Name", "Street", "Town", "Parcel", "Box"};
  for (int i = 0; i < count; ++i) {
    char parcel[24];
    std::snprintf(parcel, sizeof parcel, "SHP%010d", 42000 + i);
    table.rows.push_back(
        {"Customer " + std::to_string(i), std::to_string(i % 97 + 1) + " Harbour Road",
         "Porttown " + std::to_string(i % 13), parcel, std::to_string(i % 9999 + 1)});
  }
  return table;
}

// The graphic the form job stores before the form, lines and data: "GK" up to "FS".
std::string graphic_of(const std::string& form_job) {
  const std::size_t from = form_job.find("GK\"");
  return form_job.substr(from, form_job.find("FS\"") - from);
}

// The form job without its graphic: the label of text, lines and a barcode alone.
std::string without_graphic(std::string job) {
  const std::string graphic = graphic_of(job);
  job.erase(job.find(graphic), graphic.size());
  const std::string placed = "GG560,250,\"FRAGILE\"\r\n";
  job.erase(job.find(placed), placed.size());
  return job;
}

// The same label written whole, as the sample program writes its label without a form: every
// line with its values, the graphic (when there is one) sent with it.
std::string whole_label(const std::vector<std::string>& v, const std::string& graphic) {
  char box[8];
  std::snprintf(box, sizeof box, "%04d", std::atoi(v[4].c_str()));
  return "N\r\nq812\r\nQ609,24\r\n" + graphic +
         "X10,10,3,800,598\r\n"
         "T30,30,0,2,1,1,N,\"FROM: Velnor Labels, Dock 4\"\r\n"
         "T30,70,0,4,1,1,N,\"SHIP TO: " +
         v[0] +
         "\"\r\n"
         "T30,130,0,3,1,1,N,\"" +
         v[1] +
         "\"\r\n"
         "T30,160,0,3,1,1,N,\"" +
         v[2] +
         "\"\r\n"
         "LE10,210,790,3\r\n"
         "B30,240,0,1,2,4,120,B,\"" +
         v[3] +
         "\"\r\n"
         "T540,440,0,3,2,2,N,\"BOX " +
         box + "\"\r\n" + (graphic.empty() ? "" : "GG560,250,\"FRAGILE\"\r\n") + "W1,1\r\n";
}

struct Batch {
  std::string graphic;
  merge::Form form;
  merge::Table table;
  merge::Mapping mapping;
};

Batch batch(int count, bool with_graphic = true) {
  std::string error;
  const std::string job =
      with_graphic ? read(VELNOR_MERGE_FORM) : without_graphic(read(VELNOR_MERGE_FORM));
  Batch b{with_graphic ? graphic_of(job) : "", *merge::read_form(job, &error), rows(count), {}};
  b.mapping = *merge::map_columns(b.form, b.table, &error);
  return b;
}

// range(0): 1 with the form's graphic, 0 without it.
void BM_BytesOfAThousandLabelsThroughMergeAgainstWhole(benchmark::State& state) {
  const Batch b = batch(1000, state.range(0) != 0);
  std::size_t merged = 0;
  std::size_t whole = 0;
  for (auto _ : state) {
    merged = merge::batch_job(b.form, b.table, b.mapping).size();
    whole = 0;
    for (std::size_t row = 0; row < b.table.rows.size(); ++row) {
      whole += whole_label(merge::row_values(b.table, b.mapping, row), b.graphic).size();
    }
  }
  state.counters["merge_bytes"] = static_cast<double>(merged);
  state.counters["whole_bytes"] = static_cast<double>(whole);
  state.counters["merge/whole"] = static_cast<double>(merged) / static_cast<double>(whole);
}
BENCHMARK(BM_BytesOfAThousandLabelsThroughMergeAgainstWhole)->Arg(1)->Arg(0)->Iterations(3);

std::size_t png_of(const velnor::preview::PrintedLabel& label) {
  std::vector<std::uint8_t> png;
  velnor::preview::encode_png(label, &png);
  return png.size();
}

void BM_RowsPreviewedAgainstWholeLabels(benchmark::State& state) {
  const Batch b = batch(1000);
  merge::RowPreview preview(b.form, 203, 0);
  velnor::preview::Printer floor_printer(203, 0);
  double merge_seconds = 0;
  double floor_seconds = 0;
  std::size_t row = 0;
  for (auto _ : state) {
    const std::vector<std::string> values = merge::row_values(b.table, b.mapping, row);
    row = (row + 1) % b.table.rows.size();
    const auto t0 = Clock::now();
    const merge::RowPreview::Row drawn = preview.draw(values);
    benchmark::DoNotOptimize(png_of(drawn.labels.at(0)));
    const auto t1 = Clock::now();
    const std::string job = whole_label(values, b.graphic);
    floor_printer.feed(job.data(), job.size());
    floor_printer.end_job();
    benchmark::DoNotOptimize(png_of(floor_printer.labels().at(0)));
    const auto t2 = Clock::now();
    // The floor does the same work only while it draws the same label.
    const bool same = floor_printer.labels().at(0).bits == drawn.labels.at(0).bits;
    floor_printer.clear_output();
    if (!same) {
      state.SkipWithError("the whole label is not the row's label");
      break;
    }
    merge_seconds += std::chrono::duration<double>(t1 - t0).count();
    floor_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const auto count = static_cast<double>(state.iterations());
  state.counters["merge_rows/s"] = count / merge_seconds;
  state.counters["whole_rows/s"] = count / floor_seconds;
  state.counters["merge/whole"] = merge_seconds / floor_seconds;
}
BENCHMARK(BM_RowsPreviewedAgainstWholeLabels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
