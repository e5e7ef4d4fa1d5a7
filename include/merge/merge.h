// Data merge: a job that stores a form with its counters and variables, and rows of values
// (CSV with a header row, or JSON lines), become one job that stores the form once and
// recalls it once per row with that row's values, or a picture per row. Every row is checked
// before anything is made, so that a batch never stops half printed.
#ifndef VELNOR_MERGE_MERGE_H_
#define VELNOR_MERGE_MERGE_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "preview/printer.h"

namespace velnor::merge {

// A counter or variable of the form, in the order its "?" data lines take values.
struct Field {
  bool counter = false;
  int number = 0;
  int length = 1;  // a variable's bytes, a counter's digits
  char justification = 'N';
  std::string prompt;
  // "V00".."V99", "C0".."C9".
  std::string key() const;
};

struct Form {
  std::string name;
  // The job's bytes up to the form's end, with what stands before it (label size, settings),
  // starting with the image buffer cleared.
  std::string download;
  std::vector<Field> fields;
};

// The first form the job stores; nullopt with a message when it stores none, or stores one
// without counters or variables.
std::optional<Form> read_form(const std::string& job, std::string* error);

// Rows of values under named columns; a cell a row lacks (a short CSV row, a key a JSON line
// leaves out) is empty.
struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;
  // A row's cell under column, when it has one.
  const std::string* cell(std::size_t row, std::size_t column) const;
};

// CSV as RFC 4180 writes it (a header row; quoted fields may hold commas, quotes and line
// ends; CR LF or LF between rows); a UTF-8 byte order mark is skipped.
std::optional<Table> read_csv(const std::string& text, std::string* error);
// One JSON object a line, values strings or numbers; the columns are the keys in the order
// they first appear. Blank lines are skipped.
std::optional<Table> read_json_lines(const std::string& text, std::string* error);
// CSV unless the first byte that is not blank is "{".
std::optional<Table> read_rows(const std::string& text, std::string* error);

// Which column fills each field: the one named as the field's key (V00, C0), or else the one
// named as its prompt (either compared without case, blanks around ignored).
struct Mapping {
  std::vector<std::size_t> column_of_field;
};
std::optional<Mapping> map_columns(const Form& form, const Table& table, std::string* error);
// One line per field: its key, prompt and size, and the column it takes, for showing before
// anything prints.
std::string describe(const Form& form, const Table& table, const Mapping& mapping);

// Why a row cannot be printed as written; row counts the rows after the header from 1.
struct RowProblem {
  std::size_t row = 0;
  std::string column;
  std::string message;  // "row 3, column \"name\": ..."
};
// Every row checked: a value longer than its field, holding a line end or a byte the printer's
// format cannot carry (a control byte), or missing. At most max_problems are listed.
std::vector<RowProblem> check_rows(const Form& form, const Table& table, const Mapping& mapping,
                                   std::size_t max_problems = 20);

// The values of one row, in the fields' order.
std::vector<std::string> row_values(const Table& table, const Mapping& mapping, std::size_t row);
// One label of the form with these values: the buffer emptied, the form recalled, its data
// lines, one label printed.
std::string recall(const Form& form, const std::vector<std::string>& values);
// The whole batch: the form stored once, then one recall per row.
std::string batch_job(const Form& form, const Table& table, const Mapping& mapping);

// Rows drawn as the printer would print them: the form stored once on a printer of its own,
// within the printer's per-job bounds for every row.
class RowPreview {
 public:
  // dpi 203 or 300, width 0 for the resolution's default; throws std::invalid_argument else.
  RowPreview(const Form& form, int dpi, int width,
             const preview::JobLimits& limits = preview::JobLimits());
  // On a printer of the caller's (its bounds, perhaps a copy of another's stored state).
  RowPreview(const Form& form, std::unique_ptr<preview::Printer> printer);
  struct Row {
    std::vector<preview::PrintedLabel> labels;  // one, unless the form prints otherwise
    std::vector<preview::Diagnostic> diagnostics;
  };
  Row draw(const std::vector<std::string>& values);
  // What storing the form reported.
  const std::vector<preview::Diagnostic>& form_diagnostics() const { return form_diagnostics_; }

 private:
  const Form& form_;
  std::unique_ptr<preview::Printer> printer_;
  std::vector<preview::Diagnostic> form_diagnostics_;
};

// Prints the batch through the driver library to any printer name it takes, as one document
// of the same bytes as batch_job: the form stored once, then per row the form recalled
// (VLN_ExecForm) with that row's data lines; false with the library's code in the message.
bool print_batch(const std::string& printer, const Form& form, const Table& table,
                 const Mapping& mapping, std::string* error);

}  // namespace velnor::merge

#endif  // VELNOR_MERGE_MERGE_H_
