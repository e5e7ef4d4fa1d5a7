// Tables of command calls: each row is one call on an open label, with the code it returns, the
// bytes it appends and the last-error cell after it.
#ifndef VELNOR_TESTS_UNIT_COMMAND_ROWS_H_
#define VELNOR_TESTS_UNIT_COMMAND_ROWS_H_

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "port/port_state.h"
#include "support/port_fixture.h"
#include "velnor.h"

namespace velnor::testing {

// A value the last-error cell holds before every row, so that "unchanged" is visible.
constexpr int kSentinel = -7777;

struct CommandRow {
  std::string name;
  std::function<int()> call;
  int code;
  std::string bytes;  // appended by the call
  int last_error;     // the cell after the call
};

// A call that succeeds, appends bytes and leaves the cell alone.
inline CommandRow accepted(std::string name, std::function<int()> call, std::string bytes) {
  return {std::move(name), std::move(call), 0, std::move(bytes), kSentinel};
}

// A call that stores and returns code and appends nothing.
inline CommandRow refused(std::string name, std::function<int()> call, int code) {
  return {std::move(name), std::move(call), code, "", code};
}

class CommandTest : public PortTest {
 protected:
  // Runs each row on an open label and compares code, bytes (escaped) and the cell.
  void expect_rows(const std::vector<CommandRow>& rows) {
    open_label();
    for (const CommandRow& row : rows) {
      SCOPED_TRACE(row.name);
      store_sentinel();
      mark();
      EXPECT_EQ(row.call(), row.code);
      EXPECT_EQ(escaped(appended()), escaped(row.bytes));
      EXPECT_EQ(GetErrState(), row.last_error);
    }
  }

  static void store_sentinel() { port::store(kSentinel); }

  // File writes (injected failures included) since the fault log was last cleared.
  long writes_logged() {
    const auto& log = fake_.faults().log();
    return std::count_if(log.begin(), log.end(), [](const std::string& call) {
      return call == "write" || call == "write!";
    });
  }
};

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_UNIT_COMMAND_ROWS_H_
