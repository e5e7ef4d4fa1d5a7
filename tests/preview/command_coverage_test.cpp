// What the library formats, the renderer reads: every line a command function writes (a banner,
// a counter's prompt included) is a command of the renderer's table, its parameters in the
// form the renderer expects.
#include <gtest/gtest.h>

#include <string>

#include "preview/printer.h"
#include "support/command_catalogue.h"
#include "support/port_fixture.h"

namespace velnor::testing {
namespace {

class PreviewCommandCoverageTest : public PortTest {};

TEST_F(PreviewCommandCoverageTest, EveryCommandFunctionWritesALineTheRendererReads) {
  open_label();
  for (const CatalogueEntry& entry : command_catalogue()) {
    SCOPED_TRACE(entry.name);
    mark();
    ASSERT_EQ(entry.call(), 0);
    const std::string line = appended();
    preview::Printer printer(203, 0);
    printer.feed(line.data(), line.size());
    printer.end_job();
    for (const preview::Diagnostic& diagnostic : printer.diagnostics()) {
      EXPECT_EQ(diagnostic.message.find("unknown command"), std::string::npos)
          << escaped(line) << ": " << diagnostic.message;
      EXPECT_EQ(diagnostic.message.find("expected"), std::string::npos)
          << escaped(line) << ": " << diagnostic.message;
    }
  }
}

}  // namespace
}  // namespace velnor::testing
