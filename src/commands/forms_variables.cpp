// Stored forms, counters and variables.
#include "commands/checks.h"
#include "commands/fields.h"
#include "commands/names.h"
#include "port/command_frame.h"
#include "velnor.h"

using velnor::commands::FieldBuffer;
using velnor::commands::ScratchName;
using velnor::port::CommandText;
using velnor::port::Outcome;
namespace commands = velnor::commands;
namespace port = velnor::port;

namespace {

// A form command on a scratch copy of the name: "<letters>\"name\"\r\n".
Outcome form_line(CommandText& text, const char* letters, const char* name, int no_memory_code,
                  int refused_code) {
  // The check and the formatting both read this copy, so they work on the same bytes. A null name
  // arrives here as an empty string and ends in refused_code, not in no_memory_code.
  const ScratchName copy(name);
  // Must come before the name check: c_str() is null after a failed allocation, and is_valid_name
  // would turn that into refused_code.
  if (!copy.allocated()) return text.refuse(no_memory_code);
  if (!commands::is_valid_name(copy.c_str())) return text.refuse(refused_code);
  // Letters FS and the name LOGO give FS"LOGO" with CR LF. The name cannot close its own quotes,
  // as the check above refuses a double quote.
  return text.format("%s\"%s\"\r\n", letters, copy.c_str());
}

}  // namespace

extern "C" {

// Supplies only the letters and its own codes. form_line does the rest, so the name rules are the
// same here, in VLN_FormDel and in VLN_ExecForm.
VLN_API int VLN_CALL VLN_FormDownload(const char* name) {
  return port::run_command(VLN_E_FORM_DOWNLOAD_NOT_OPEN, VLN_E_FORM_DOWNLOAD_APPEND_FAILED,
                           [&](CommandText& text) {
                             return form_line(text, "FS", name, VLN_E_FORM_DOWNLOAD_NO_MEMORY,
                                              VLN_E_FORM_DOWNLOAD_NAME_REFUSED);
                           });
}

VLN_API int VLN_CALL VLN_FormEnd(void) {
  return port::run_command(VLN_E_FORM_END_NOT_OPEN, VLN_E_FORM_END_APPEND_FAILED,
                           [](CommandText& text) { return text.add("FE\r\n"); });
}

VLN_API int VLN_CALL VLN_FormList(void) {
  return port::run_command(VLN_E_FORM_LIST_NOT_OPEN, VLN_E_FORM_LIST_APPEND_FAILED,
                           [](CommandText& text) { return text.add("FI\r\n"); });
}

VLN_API int VLN_CALL VLN_FormDel(const char* name) {
  return port::run_command(
      VLN_E_FORM_DEL_NOT_OPEN, VLN_E_FORM_DEL_APPEND_FAILED, [&](CommandText& text) {
        return form_line(text, "FK", name, VLN_E_FORM_DEL_NO_MEMORY, VLN_E_FORM_DEL_NAME_REFUSED);
      });
}

VLN_API int VLN_CALL VLN_ExecForm(const char* name) {
  return port::run_command(
      VLN_E_EXEC_FORM_NOT_OPEN, VLN_E_EXEC_FORM_APPEND_FAILED, [&](CommandText& text) {
        return form_line(text, "FR", name, VLN_E_EXEC_FORM_NO_MEMORY, VLN_E_EXEC_FORM_NAME_REFUSED);
      });
}

VLN_API int VLN_CALL VLN_DefineCounter(int number, int digits, char justification, const char* step,
                                       const char* prompt) {
  return port::run_command(
      VLN_E_COUNTER_NOT_OPEN, VLN_E_COUNTER_APPEND_FAILED, [&](CommandText& text) {
        // number is one digit, 0 to 9, and digits runs from 1 to 40. These refusals and those of
        // the two texts below share one code.
        if (number < 0 || number > 9 || digits < 1 || digits > 40 ||
            !commands::is_justification(justification)) {
          return text.refuse(VLN_E_COUNTER_REFUSED);
        }
        // Two buffers are needed because both fields must exist at once for the single format
        // call; a shared one would leave the prompt in both places.
        FieldBuffer step_buffer;
        FieldBuffer prompt_buffer;
        // step may hold 97 bytes but prompt only 95, because the two quotes take their room from
        // the same 100-byte buffer: 97 + 2 + 1 and 95 + 4 + 1.
        const char* step_field = commands::plain_field(step, step_buffer);
        const char* prompt_field = commands::quoted_field(prompt, prompt_buffer);
        // A null field must not reach format, where %s needs a real string.
        if (step_field == nullptr || prompt_field == nullptr)
          return text.refuse(VLN_E_COUNTER_REFUSED);
        return text.format("C%d,%d,%c,%s,%s\r\n", number, digits, justification, step_field,
                           prompt_field);
      });
}

VLN_API int VLN_CALL VLN_DefineVariable(unsigned variable, unsigned length, char justification,
                                        const char* prompt) {
  return port::run_command(VLN_E_VARIABLE_NOT_OPEN, VLN_E_VARIABLE_APPEND_FAILED,
                           [&](CommandText& text) {
                             // Both numbers are unsigned, so a negative value from the host wraps
                             // to a large one and fails the upper bound: -1 becomes 4294967295.
                             // That is why variable has no lower test.
                             if (variable > 99 || length < 1 || length > 99 ||
                                 !commands::is_justification(justification)) {
                               return text.refuse(VLN_E_VARIABLE_REFUSED);
                             }
                             FieldBuffer buffer;
                             const char* field = commands::quoted_field(prompt, buffer);
                             // The prompt has a refusal code of its own, and it is tested before
                             // the first line is formatted.
                             if (field == nullptr)
                               return text.refuse(VLN_E_VARIABLE_PROMPT_REFUSED);
                             // Both values are at most 99 by now, so the casts to match %d change
                             // nothing. 7, 20 and 'L' give V7,20,L.
                             text.format("V%d,%d,%c\r\n", static_cast<int>(variable),
                                         static_cast<int>(length), justification);
                             // The prompt is a second line of the same command. quoted_field has
                             // already ended it with CR LF, so nothing needs to follow.
                             return text.add(field);
                           });
}

}  // extern "C"
