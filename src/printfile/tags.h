// The tags of a saved print file's header and the codes that name them.
#ifndef VELNOR_PRINTFILE_TAGS_H_
#define VELNOR_PRINTFILE_TAGS_H_

namespace velnor::printfile {

enum TagCode {
  kTagNone = 0,
  kTagBeginData = 1,  // "#BD#"
  kTagCopies = 8,     // "#CP#", followed by the copy count
};

// The code of the tag that text is, compared as a whole zero-terminated string, byte for byte
// and case-sensitive; kTagNone when it is none (or null).
int classify_tag(const char* text);

}  // namespace velnor::printfile

#endif  // VELNOR_PRINTFILE_TAGS_H_
