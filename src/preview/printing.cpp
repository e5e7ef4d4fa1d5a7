// Printing: every element of the image buffer drawn on a fresh canvas per label, with the
// label's counter and variable values; the direction applied; counters advanced per label.
#include <algorithm>

#include "preview/machine.h"

namespace velnor::preview {

namespace {

// Elements and letters drawn by one print command, at most: a bound on its time.
constexpr double kWorkBudget = 1 << 24;

// Pads but never cuts: a value already at or over the width comes back whole. With "7", width 3
// and pad_left '0', 'L' gives "7  ", 'C' gives " 7 " and other letters except 'N' give "007".
std::string justified(const std::string& value, int width, char justification, char pad_left) {
  if (static_cast<int>(value.size()) >= width || justification == 'N') return value;
  const std::size_t missing = static_cast<std::size_t>(width) - value.size();
  switch (justification) {
    case 'L':
      return value + std::string(missing, ' ');
    case 'C':
      // An odd space goes to the right: three missing become one before and two after.
      return std::string(missing / 2, ' ') + value + std::string(missing - missing / 2, ' ');
    default:
      return std::string(missing, pad_left) + value;
  }
}

}  // namespace

std::string Machine::field_text(const std::vector<FieldPart>& field, const Place& place,
                                bool report, int label) {
  std::string text;
  auto append = [&](const std::string& piece) {
    budget_.spend(Budget::Kind::kLetters, piece.size());
    text += piece;
  };
  for (const FieldPart& part : field) {
    if (part.kind == FieldPart::Kind::kText) {
      append(part.text);
    } else if (part.kind == FieldPart::Kind::kVariable) {
      const Variable& variable = store_.variable(part.index);
      // A part without a value adds nothing, and the parts after it still print.
      if (!variable.has_value) {
        if (report)
          reporter_.diagnose(place, label, format("variable V%02lld has no value", part.index));
        continue;
      }
      // Variables are cut to their length before padding, so "ABCDE" at length 3 gives "ABC";
      // counters below keep extra digits.
      append(justified(variable.value.substr(0, static_cast<std::size_t>(variable.length)),
                       variable.length, variable.justification, ' '));
    } else {
      const Counter& counter = store_.counter(part.index);
      if (!counter.has_value) {
        if (report)
          reporter_.diagnose(place, label, format("counter C%lld has no value", part.index));
        continue;
      }
      append(justified(counter.value, counter.digits, counter.justification, '0'));
    }
  }
  return text;
}

void Machine::print(long long count, int copies) {
  const int width = setup_.width;
  int height = setup_.height;
  if (height == 0) {
    height = width;
    report(std::string("no label height set (Q): printed ") + std::to_string(height) +
           " dots high");
  }
  // Everything a label keeps: its dots and its bookkeeping.
  const std::size_t size = static_cast<std::size_t>((width + 7) / 8) * height;
  const std::size_t kept = size + sizeof(PrintedLabel);
  std::size_t work = 1;
  for (const Element& element : elements_) work += drawing_work(element);
  const int first = static_cast<int>(labels_.size());
  for (long long i = 0; i < count; ++i) {
    budget_.check();
    if (output_ + kept > output_budget_) {
      report("the preview's label store is full: further labels are dropped");
      break;
    }
    if (static_cast<double>(work) * static_cast<double>(i) > kWorkBudget) {
      report(std::string("printing more than ") + std::to_string(i) +
             " of these labels exceeds the preview's work budget: the rest are dropped");
      break;
    }
    budget_.spend(Budget::Kind::kLabels, 1);
    Canvas canvas(width, height);
    const int index = static_cast<int>(labels_.size());
    const bool first_print = i == 0;
    DrawContext context(
        canvas, dpi_, index, first_print, reporter_, budget_,
        [this, first_print, index](const std::vector<FieldPart>& field, const Place& place) {
          return field_text(field, place, first_print, index);
        });
    const std::size_t drawn_before = reporter_.drawn_elements().size();
    for (const Element& element : elements_) {
      if (!reporter_.logging_elements()) {
        draw(element, context);
        continue;
      }
      Rect box;
      context.track(&box);
      draw(element, context);
      context.track(nullptr);
      if (box.width == 0) continue;
      reporter_.drawn({element.place.job, element.place.position.line,
                       element.place.position.offset, index, element_kind(element),
                       static_cast<int>(box.x), static_cast<int>(box.y),
                       static_cast<int>(box.width), static_cast<int>(box.height)});
    }
    if (setup_.head_first) {
      canvas.turn_half();
      reporter_.turn_drawn_half(drawn_before, width, height);
    }
    PrintedLabel label;
    label.width = width;
    label.height = height;
    label.stride = canvas.stride();
    label.copies = copies;
    label.job = job_;
    label.bits = std::move(canvas.bits());
    labels_.push_back(std::move(label));
    output_ += kept;
    for (Counter& counter : store_.counters()) counter.advance();
  }
  // What was reported while the label was composed belongs to its first print.
  if (static_cast<int>(labels_.size()) > first) {
    reporter_.place_waiting(first);
  } else {
    reporter_.forget_waiting();
  }
}

}  // namespace velnor::preview
