// What a printer keeps across jobs: stored graphics and forms, counters and variables, and the
// one budget that graphics, forms, their names and the image buffer's elements share.
#ifndef VELNOR_PREVIEW_STORE_H_
#define VELNOR_PREVIEW_STORE_H_

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "preview/bitmap.h"

namespace velnor::preview {

struct Counter {
  bool defined = false;
  int digits = 1;
  char justification = 'N';
  int step = 0;
  std::string value;
  bool has_value = false;

  // One label printed: a number moves by its step, within its digits as an odometer wraps.
  void advance();
};

// The digits a counter's value counts from: its leading spaces skipped, up to the first other
// byte; empty when the value is not a number.
std::string_view counted_digits(const std::string& value);

struct Variable {
  bool defined = false;
  int length = 1;
  char justification = 'N';
  std::string value;
  bool has_value = false;
};

class Store {
 public:
  explicit Store(std::size_t budget) : budget_(budget) {}
  void set_budget(std::size_t budget) { budget_ = budget; }
  std::size_t budget() const { return budget_; }

  // Bytes left for a graphic or form stored under name, counting what it replaces.
  std::size_t room_for_graphic(const std::string& name) const;
  std::size_t room_for_form(const std::string& name) const;
  // Whether a form of bytes fits under name, counting what it replaces.
  bool fits_form(const std::string& name, std::size_t bytes) const;
  // Bytes left for the image buffer's elements.
  std::size_t room() const { return used_ >= budget_ ? 0 : budget_ - used_; }

  std::shared_ptr<const Bitmap> graphic(const std::string& name) const;
  // The caller checked room_for_graphic.
  void put_graphic(const std::string& name, std::shared_ptr<const Bitmap> image);
  // "*" deletes every graphic.
  void erase_graphic(const std::string& name);
  const std::string* form(const std::string& name) const;
  void put_form(const std::string& name, std::string body);
  void erase_form(const std::string& name);

  std::size_t graphic_count() const { return graphics_.size(); }
  std::size_t form_count() const { return forms_.size(); }
  std::vector<std::string> graphic_names() const;
  std::vector<std::string> form_names() const;

  // The image buffer's elements wait across jobs until "N": they take their bytes from here.
  void hold(std::size_t bytes) { used_ += bytes; }
  void release(std::size_t bytes) { used_ -= bytes; }

  Counter& counter(int number) { return counters_[static_cast<std::size_t>(number)]; }
  const Counter& counter(int number) const { return counters_[static_cast<std::size_t>(number)]; }
  Variable& variable(int number) { return variables_[static_cast<std::size_t>(number)]; }
  const Variable& variable(int number) const {
    return variables_[static_cast<std::size_t>(number)];
  }
  std::array<Counter, 10>& counters() { return counters_; }
  // "^@": counters and variables forgotten.
  void reset_fields();

 private:
  std::size_t budget_;
  std::size_t used_ = 0;
  std::map<std::string, std::shared_ptr<const Bitmap>> graphics_;
  std::map<std::string, std::string> forms_;
  std::array<Counter, 10> counters_;
  std::array<Variable, 100> variables_;
};

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_STORE_H_
