/*
 * Looks text up by a linear scan of a small fixed table and returns the matching entry's code.
 */
#include "printfile/tags.h"

#include <cstring>

namespace velnor::printfile {
namespace {

struct Tag {
  const char* text;
  int code;
};

// Compared in this order; the first match wins.
constexpr Tag kTags[] = {
    {"#BD#", 1},  {"#ED#", 2},  {"#BP#", 3},  {"#EP#", 4},  {"#YR#", 5},  {"#XA#", 6},
    {"qp", 7},    {"#CP#", 8},  {"#TG#", 9},  {"#TB#", 10}, {"#TC#", 11}, {"#DG#", 12},
    {"#DB#", 13}, {"#DC#", 14}, {"#CO#", 15}, {"ql", 16},   {"\t ", 100},
};

}  // namespace

int classify_tag(const char* text) {
  // strcmp must not be given a null pointer.
  if (text == nullptr) return kTagNone;
  for (const Tag& tag : kTags) {
    // Trailing characters defeat the match: "#CP#" gives 8, but "#CP#2" falls through to kTagNone.
    if (std::strcmp(text, tag.text) == 0) return tag.code;
  }
  return kTagNone;
}

}  // namespace velnor::printfile
