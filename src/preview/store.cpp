// The store's one count: an entry costs its name and its dots or bytes, charged when it is
// stored and given back when it goes.
#include "preview/store.h"

#include <algorithm>

namespace velnor::preview {

namespace {

// Graphics and forms live in two maps but share one running byte count, which put and erase adjust
// through the cost and lookup helpers here. A caller asks for the room left under a name before it
// stores, since put itself checks nothing. The image buffer's elements draw on the same count
// through hold and release. Separately, the file steps counters: the digits are picked out of the
// value, then moved with wrap-round.
std::size_t cost(const std::string& name, const std::shared_ptr<const Bitmap>& image) {
  return name.size() + image->pixels.size();
}
std::size_t cost(const std::string& name, const std::string& body) {
  return name.size() + body.size();
}

template <typename Map>
std::size_t held(const Map& map, const std::string& name) {
  const auto found = map.find(name);
  return found == map.end() ? 0 : cost(found->first, found->second);
}

template <typename Map>
std::size_t erase(Map& map, const std::string& name) {
  std::size_t freed = 0;
  // "*" is taken as every entry, so an entry stored under that very name can't be erased alone.
  if (name == "*") {
    for (const auto& [key, value] : map) freed += cost(key, value);
    map.clear();
  } else if (const auto found = map.find(name); found != map.end()) {
    // The cost is read before the erase, which destroys the key and value it is measured from.
    freed = cost(found->first, found->second);
    map.erase(found);
  }
  return freed;
}

template <typename Map>
std::vector<std::string> names(const Map& map) {
  std::vector<std::string> result;
  result.reserve(map.size());
  // A std::map iterates in key order, so the names come out sorted.
  for (const auto& entry : map) result.push_back(entry.first);
  return result;
}

// With a budget of 100, 60 used, 20 freed and a 5-byte name, 55 bytes are left. An exact fill and
// an overrun both give 0.
std::size_t room_after(std::size_t budget, std::size_t used, std::size_t freed, std::size_t name) {
  const std::size_t left = used - freed;
  return left + name >= budget ? 0 : budget - left - name;
}

// (value + step) within digits decimal digits, as an odometer wraps round, computed digit by
// digit so that no value or step can overflow.
std::string odometer(std::string_view value, long long step, int digits) {
  std::vector<int> wheel(static_cast<std::size_t>(digits), 0);  // least significant first
  // Digits of value beyond the wheel count are dropped from the high end.
  for (std::size_t i = 0; i < wheel.size() && i < value.size(); ++i) {
    wheel[i] = value[value.size() - 1 - i] - '0';
  }
  const bool down = step < 0;
  // Negating after the cast to unsigned keeps even the lowest long long defined.
  unsigned long long magnitude =
      down ? 0ULL - static_cast<unsigned long long>(step) : static_cast<unsigned long long>(step);
  int carry = 0;
  for (int& digit : wheel) {
    const int move = static_cast<int>(magnitude % 10);
    magnitude /= 10;
    // Three digits, 5 with step -7: 5-7=-2 leaves 8 and borrows, then both 0 wheels turn to 9,
    // giving 998.
    int sum = digit + (down ? -move : move) + carry;
    carry = sum < 0 ? -1 : (sum >= 10 ? 1 : 0);
    digit = sum - carry * 10;
  }
  // The carry out of the last wheel is the wrap round.
  std::string result;
  for (auto it = wheel.rbegin(); it != wheel.rend(); ++it) {
    // Leading zeros are dropped, so 998 plus 5 in three digits reads "3".
    if (result.empty() && *it == 0) continue;
    result.push_back(static_cast<char>('0' + *it));
  }
  return result.empty() ? "0" : result;
}

}  // namespace

// " 12 3" gives "12". The result is a view into value, valid only while value stays unchanged.
std::string_view counted_digits(const std::string& value) {
  const bool number = std::all_of(value.begin(), value.end(),
                                  [](char c) { return (c >= '0' && c <= '9') || c == ' '; }) &&
                      value.find_first_not_of(' ') != std::string::npos;
  if (!number) return {};
  std::string_view digits = std::string_view(value).substr(value.find_first_not_of(' '));
  return digits.substr(0, std::min(digits.size(), digits.find(' ')));
}

// A value that isn't a number stays as it is; a counted one loses its spaces and whatever follows
// its digits.
void Counter::advance() {
  if (!defined || !has_value || step == 0) return;
  const std::string_view counted = counted_digits(value);
  if (!counted.empty()) value = odometer(counted, step, digits);
}

std::size_t Store::room_for_graphic(const std::string& name) const {
  return room_after(budget_, used_, held(graphics_, name), name.size());
}

std::size_t Store::room_for_form(const std::string& name) const {
  return room_after(budget_, used_, held(forms_, name), name.size());
}

// Each subtraction is guarded by the test before it, so a huge byte count can't wrap round. Unlike
// a room of 0, this tells an exact fit, which passes, from an overrun.
bool Store::fits_form(const std::string& name, std::size_t bytes) const {
  const std::size_t left = used_ - held(forms_, name);
  return left <= budget_ && name.size() <= budget_ - left && bytes <= budget_ - left - name.size();
}

// The caller shares ownership, so the image outlives its erasure or replacement here.
std::shared_ptr<const Bitmap> Store::graphic(const std::string& name) const {
  const auto found = graphics_.find(name);
  return found == graphics_.end() ? nullptr : found->second;
}

void Store::put_graphic(const std::string& name, std::shared_ptr<const Bitmap> image) {
  const std::size_t old = held(graphics_, name);
  // Costed before the move below, which leaves image null.
  const std::size_t added = cost(name, image);
  graphics_[name] = std::move(image);
  used_ = used_ - old + added;
}

void Store::erase_graphic(const std::string& name) { used_ -= erase(graphics_, name); }

// Null when absent; otherwise the pointer leads into the map and dangles once the form is erased.
const std::string* Store::form(const std::string& name) const {
  const auto found = forms_.find(name);
  return found == forms_.end() ? nullptr : &found->second;
}

void Store::put_form(const std::string& name, std::string body) {
  const std::size_t old = held(forms_, name);
  const std::size_t added = cost(name, body);
  forms_[name] = std::move(body);
  used_ = used_ - old + added;
}

void Store::erase_form(const std::string& name) { used_ -= erase(forms_, name); }

std::vector<std::string> Store::graphic_names() const { return names(graphics_); }
std::vector<std::string> Store::form_names() const { return names(forms_); }

// Fields are never charged to the budget, so the count stays as it is.
void Store::reset_fields() {
  counters_ = {};
  variables_ = {};
}

}  // namespace velnor::preview
