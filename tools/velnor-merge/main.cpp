// velnor-merge: fills a stored form from rows of values and prints the batch as one job that
// stores the form once and recalls it per row, or draws a picture per row.
//   velnor-merge FORM.prn ROWS.csv|ROWS.jsonl [--preview DIR [--name-column COLUMN]]
//                [--printer NAME] [--out FILE] [--dpi 203|300] [--width DOTS]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "merge/merge.h"
#include "preview/png_encode.h"

namespace {

namespace merge = velnor::merge;

bool read_file(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Written whole to a new file beside it, then put in its place.
bool write_file(const std::string& path, const std::string& bytes) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  std::error_code failure;
  std::filesystem::rename(partial, path, failure);
  return !failure;
}

// A value as part of a file name: letters, digits, '-', '_' and '.', the rest '_'.
std::string name_part(const std::string& value) {
  std::string out;
  for (const char c : value.substr(0, 40)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    out.push_back(plain ? c : '_');
  }
  while (!out.empty() && out.front() == '.') out.front() = '_';
  return out;
}

struct Options {
  std::string form;
  std::string rows;
  std::string preview_dir;
  std::string name_column;
  std::string printer;
  std::string out;
  int dpi = 203;
  int width = 0;
};

int draw_rows(const Options& options, const merge::Form& form, const merge::Table& table,
              const merge::Mapping& mapping) {
  std::size_t name_column = table.columns.size();
  if (!options.name_column.empty()) {
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      if (table.columns[c] == options.name_column) name_column = c;
    }
    if (name_column == table.columns.size()) {
      std::cerr << "velnor-merge: no column \"" << options.name_column << "\"\n";
      return 2;
    }
  }
  std::error_code failure;
  std::filesystem::create_directories(options.preview_dir, failure);
  merge::RowPreview preview(form, options.dpi, options.width);
  for (const velnor::preview::Diagnostic& d : preview.form_diagnostics()) {
    std::cerr << "velnor-merge: form line " << d.line << ": " << d.message << "\n";
  }
  const int digits = static_cast<int>(std::to_string(table.rows.size()).size());
  for (std::size_t row = 0; row < table.rows.size(); ++row) {
    const merge::RowPreview::Row drawn = preview.draw(merge::row_values(table, mapping, row));
    for (const velnor::preview::Diagnostic& d : drawn.diagnostics) {
      std::cerr << "velnor-merge: row " << row + 1 << ": " << d.message << "\n";
    }
    char number[24];
    std::snprintf(number, sizeof number, "%0*zu", digits, row + 1);
    std::string name = number;
    if (const std::string* value =
            name_column < table.columns.size() ? table.cell(row, name_column) : nullptr) {
      if (!value->empty()) name += "-" + name_part(*value);
    }
    for (std::size_t i = 0; i < drawn.labels.size(); ++i) {
      const velnor::preview::PrintedLabel& label = drawn.labels[i];
      std::vector<std::uint8_t> png;
      const std::string path = options.preview_dir + "/" + name +
                               (drawn.labels.size() > 1 ? "-" + std::to_string(i + 1) : "") +
                               ".png";
      if (!velnor::preview::encode_png(label, &png) ||
          !write_file(path, std::string(png.begin(), png.end()))) {
        std::cerr << "velnor-merge: cannot write " << path << "\n";
        return 2;
      }
    }
    if (drawn.labels.empty()) std::cerr << "velnor-merge: row " << row + 1 << " prints no label\n";
  }
  std::cout << "drew " << table.rows.size() << " rows into " << options.preview_dir << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Fills a stored form from rows of values (CSV with a header row, or JSON lines) and prints "
      "the batch as one job that stores the form once and recalls it per row"};
  Options options;
  app.add_option("form", options.form, "a job that stores the form (FS ... FE)")->required();
  app.add_option("rows", options.rows, "the rows: CSV with a header row, or JSON lines")
      ->required();
  app.add_option("--preview", options.preview_dir, "draw each row as DIR/ROW[-VALUE].png");
  app.add_option("--name-column", options.name_column,
                 "the column whose value names each row's picture besides its number");
  app.add_option("--printer", options.printer,
                 "print the batch to this printer (any name the driver library opens)");
  app.add_option("--out", options.out, "write the batch job to FILE");
  app.add_option("--dpi", options.dpi, "the resolution drawn at")->check(CLI::IsMember({203, 300}));
  app.add_option("--width", options.width, "the default label width in dots")
      ->check(CLI::Range(0, 32767));
  CLI11_PARSE(app, argc, argv);
  if (options.preview_dir.empty() && options.printer.empty() && options.out.empty()) {
    std::cerr << "velnor-merge: say what to make: --preview DIR, --printer NAME or --out FILE\n";
    return 2;
  }

  std::string form_job;
  std::string rows_text;
  if (!read_file(options.form, &form_job)) {
    std::cerr << "velnor-merge: cannot read " << options.form << "\n";
    return 2;
  }
  if (!read_file(options.rows, &rows_text)) {
    std::cerr << "velnor-merge: cannot read " << options.rows << "\n";
    return 2;
  }
  std::string error;
  const auto form = merge::read_form(form_job, &error);
  if (!form) {
    std::cerr << "velnor-merge: " << options.form << ": " << error << "\n";
    return 2;
  }
  const auto table = merge::read_rows(rows_text, &error);
  if (!table) {
    std::cerr << "velnor-merge: " << options.rows << ": " << error << "\n";
    return 2;
  }
  const auto mapping = merge::map_columns(*form, *table, &error);
  if (!mapping) {
    std::cerr << "velnor-merge: " << error << "\n";
    return 2;
  }
  // The mapping is shown before anything is made.
  std::cout << merge::describe(*form, *table, *mapping) << std::flush;
  const std::vector<merge::RowProblem> problems = merge::check_rows(*form, *table, *mapping);
  if (!problems.empty()) {
    for (const merge::RowProblem& problem : problems) {
      std::cerr << "velnor-merge: " << problem.message << "\n";
    }
    std::cerr << "velnor-merge: nothing printed: the rows above cannot be printed as written\n";
    return 1;
  }
  if (!options.preview_dir.empty()) {
    if (const int status = draw_rows(options, *form, *table, *mapping); status != 0) return status;
  }
  const std::string job = merge::batch_job(*form, *table, *mapping);
  if (!options.out.empty()) {
    if (!write_file(options.out, job)) {
      std::cerr << "velnor-merge: cannot write " << options.out << "\n";
      return 2;
    }
    std::cout << "wrote " << job.size() << " bytes to " << options.out << "\n";
  }
  if (!options.printer.empty()) {
    if (!merge::print_batch(options.printer, *form, *table, *mapping, &error)) {
      std::cerr << "velnor-merge: " << options.printer << ": " << error << "\n";
      return 1;
    }
    std::cout << "sent " << table->rows.size() << " labels (" << job.size() << " bytes) to "
              << options.printer << "\n";
  }
  return 0;
}
