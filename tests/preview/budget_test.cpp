// A job's bounds: each stops the job that reaches it with one diagnostic naming it, keeps the
// labels printed before, and leaves a printer on which the sample label renders as on a fresh
// one. Counters count without overflow; a job can be cancelled from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "golden_jobs.h"
#include "preview/limits.h"
#include "preview/printer.h"
#include "preview_support.h"

namespace velnor::testing {
namespace {

std::string repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// The reference points into the static list behind golden_jobs(), so it stays valid for the whole
// run. A missing sample throws instead of returning an empty job, which would make the later
// comparisons meaningless.
const std::string& sample_job() {
  for (const GoldenJob& job : golden_jobs()) {
    if (job.name == "sample_label") return job.job;
  }
  throw std::runtime_error("no sample label");
}

// The sample label after whatever came before, the stored state emptied by commands first.
void expect_sample_as_on_a_fresh_printer(preview::Printer& printer) {
  // Both printers get the same three leading lines, because diagnostics carry line numbers: a
  // prefix sent to the used printer alone would shift its lines by three. The wildcards empty the
  // graphics and forms, and ^@ brings back the settings the printer was made with.
  const std::string job = "GK\"*\"\r\nFK\"*\"\r\n^@\r\n" + sample_job();
  preview::Printer fresh(203, 0);
  for (preview::Printer* each : {&printer, &fresh}) {
    // Labels and diagnostics add up across jobs, so the used printer's earlier output has to go
    // before the counts below can match.
    each->clear_output();
    each->feed(job.data(), job.size());
    each->end_job();
  }
  // The sizes are asserted before anything is indexed. A failed ASSERT returns from this helper
  // only, and the calling test goes on.
  ASSERT_EQ(printer.labels().size(), 1u);
  ASSERT_EQ(fresh.labels().size(), 1u);
  EXPECT_EQ(printer.labels()[0].bits, fresh.labels()[0].bits);
  ASSERT_EQ(printer.diagnostics().size(), fresh.diagnostics().size());
  for (std::size_t i = 0; i < fresh.diagnostics().size(); ++i) {
    EXPECT_EQ(printer.diagnostics()[i].message, fresh.diagnostics()[i].message);
    EXPECT_EQ(printer.diagnostics()[i].line, fresh.diagnostics()[i].line);
  }
}

TEST(PreviewBudgetTest, EachBoundStopsItsJobAndTheNextRendersAsOnAFreshPrinter) {
  const std::string head = "N\r\nq200\r\nQ40,24\r\n";
  const std::string forms_of_long_names = [] {
    std::string job;
    for (int i = 0; i < 40; ++i) {
      job += "FS\"" + std::string(60000, static_cast<char>('A' + i % 26)) + std::to_string(i) +
             "\"\r\nFE\r\n";
    }
    return job;
  }();
  const std::string dots = repeated("LO0,0,1,1\r\n", 5000);
  struct Row {
    const char* name;
    std::function<void(preview::Printer&)> set;
    std::vector<std::string> jobs;
    std::string stop;  // how the last job's last diagnostic ends; "" when no job stops
    long labels;       // labels printed by the last job; -1 when it depends on the machine
    std::function<void(const preview::Printer&)> check;
  };
  const auto limits = [](std::function<void(preview::JobLimits&)> change) {
    return [change](preview::Printer& printer) {
      preview::JobLimits set;
      change(set);
      printer.set_job_limits(set);
    };
  };
  const auto none = [](preview::Printer&) {};
  const std::vector<Row> rows = {
      {"a form that recalls itself seven times, eight deep",
       none,
       {"FS\"A\"\r\n" + repeated("FR\"A\"\r\n", 7) + "FE\r\nFR\"A\"\r\n"},
       "(more than 10000 diagnostics): the rest of it is read past",
       0,
       {}},
      {"form recalls in all",
       limits([](preview::JobLimits& l) { l.form_recalls = 1000; }),
       {"FS\"A\"\r\nFR\"A\"\r\nFE\r\n" + repeated("FR\"A\"\r\n", 200)},
       "(more than 1000 form recalls): the rest of it is read past",
       0,
       {}},
      {"a thick diagonal across a large label",
       limits([](preview::JobLimits& l) { l.dots = 1 << 24; }),
       {"N\r\nq8000\r\nQ8000,24\r\nLS0,0,8000,7999,7999\r\nW1,1\r\n"},
       "line 5: the job stops here (more than 16777216 dots): the rest of it is read past",
       0,
       {}},
      {"a job's wall time",
       limits([](preview::JobLimits& l) { l.seconds = 0.3; }),
       {"N\r\nq8000\r\nQ8000,24\r\nLS0,0,8000,7999,7999\r\nW30,1\r\n"},
       "line 5: the job stops here (more than 0.3 seconds): the rest of it is read past",
       -1,
       {}},
      {"one-dot labels by the million, default bounds",
       none,
       {"N\r\nq1\r\nQ1,24\r\nW16777216\r\n"},
       "line 4: the job stops here (more than 100000 labels): the rest of it is read past",
       100000,
       {}},
      {"PDF417 labels by the million",
       limits([](preview::JobLimits& l) { l.labels = 50; }),
       {head + "b10,0,P,0,0,s0,c0,x1,y2,r0,l0,t0,o0,\"A\"\r\nW16777216\r\n"},
       "line 5: the job stops here (more than 50 labels): the rest of it is read past",
       50,
       {}},
      {"variable values counted at their real length",
       limits([](preview::JobLimits& l) { l.letters = 1000000; }),
       {head + "FS\"F\"\r\nV0,99,N\r\n\"v\"\r\nT0,0,0,1,1,1,N," + repeated("V00", 20000) +
        "\r\nFE\r\nFR\"F\"\r\n?\r\n" + std::string(99, 'x') + "\r\nW5,1\r\n"},
       "line 12: the job stops here (more than 1000000 letters): the rest of it is read past",
       0,
       {}},
      {"drawing commands in a job",
       limits([](preview::JobLimits& l) { l.elements = 100; }),
       {head + repeated("LO0,0,1,1\r\n", 101) + "W1,1\r\n"},
       "line 104: the job stops here (more than 100 elements): the rest of it is read past",
       0,
       {}},
      {"the outline of a barcode of the widest module and long data",
       none,
       {head + "B10,10,0,ZZ,2147483647,1,10,N,\"" + std::string(60000, 'A') + "\"\r\nW1,1\r\n"},
       "",
       1,
       {}},
      {"names of stored forms count against the store",
       [](preview::Printer& printer) { printer.set_store_budget(1 << 20); },
       {forms_of_long_names},
       "",
       0,
       [](const preview::Printer& printer) { EXPECT_EQ(printer.form_count(), 17u); }},
      {"elements waiting across jobs count against the store",
       [](preview::Printer& printer) { printer.set_store_budget(1 << 20); },
       {head + dots, dots, dots},
       "",
       0,
       [](const preview::Printer& printer) {
         long refused = 0;
         for (const preview::Diagnostic& diagnostic : printer.diagnostics()) {
           refused += diagnostic.message == "LO: the image buffer is full: not drawn";
         }
         EXPECT_EQ(refused, 5000);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    preview::Printer printer(203, 0);
    row.set(printer);
    for (const std::string& job : row.jobs) {
      printer.clear_output();
      printer.feed(job.data(), job.size());
      printer.end_job();
    }
    if (row.labels >= 0) {
      EXPECT_EQ(static_cast<long>(printer.labels().size()), row.labels);
    }
    if (row.check) row.check(printer);
    const auto& diagnostics = printer.diagnostics();
    if (row.stop.empty()) {
      for (const preview::Diagnostic& diagnostic : diagnostics) {
        EXPECT_EQ(diagnostic.message.find("the job stops here"), std::string::npos);
      }
    } else {
      ASSERT_FALSE(diagnostics.empty());
      const std::string last =
          "line " + std::to_string(diagnostics.back().line) + ": " + diagnostics.back().message;
      EXPECT_EQ(last.substr(last.size() - std::min(last.size(), row.stop.size())), row.stop);
    }
    printer.set_job_limits(preview::JobLimits());
    printer.set_store_budget(preview::kStoreBudget);
    expect_sample_as_on_a_fresh_printer(printer);
  }
}

// Counters count digit by digit within their digits, whatever their value and step.
TEST(PreviewBudgetTest, CountersCountWithoutOverflow) {
  struct Row {
    const char* start;
    int digits;
    const char* step;
    const char* second;  // the value on the second label
  };
  // Values wrap at the number of digits and lose their leading zeros: 0 - 1 in three digits gives
  // 999, and 0041 + 9 gives 50. In 40 digits, 5 - 2147483648 = -2147483643, which wraps to 10^40 -
  // 2147483643. The second row steps just past the largest signed 64-bit value.
  const Row rows[] = {
      {"99999999999999999999", 20, "+1", "0"},
      {"9223372036854775807", 19, "+1", "9223372036854775808"},
      {"0", 3, "-1", "999"},
      {"5", 40, "-2147483648", "9999999999999999999999999999997852516357"},
      {"0041", 4, "+9", "50"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start);
    // The start value answers the form's prompt after the question mark. Two labels are printed,
    // so the second shows the counter after exactly one step.
    const std::string job =
        "N\r\nq800\r\nQ40,24\r\nFS\"F\"\r\nC0," + std::to_string(row.digits) + ",N," + row.step +
        "\r\n,\"n\"\r\nT0,0,0,1,1,1,N,C0\r\nFE\r\nFR\"F\"\r\n?\r\n" + row.start + "\r\nW2,1\r\n";
    const Rendered counted = render(job);
    // The expected value is drawn as fixed text with the same position, font and scale, so the
    // dots can differ only if the counted digits do.
    const Rendered expected = render(std::string("N\r\nq800\r\nQ40,24\r\nT0,0,0,1,1,1,N,\"") +
                                     row.second + "\"\r\nW1,1\r\n");
    ASSERT_EQ(counted.labels.size(), 2u);
    ASSERT_EQ(expected.labels.size(), 1u);
    EXPECT_TRUE(dots_of(counted.labels[1]) == dots_of(expected.labels[0]));
  }
}

// From another thread: the job being fed stops at its next command, keeps what it printed, and
// the next job prints.
TEST(PreviewBudgetTest, CancelStopsTheJobBeingFed) {
  preview::Printer printer(203, 0);
  // A thousand labels of 8000 × 8000 dots, each crossed by a very thick line, keep the feeder busy
  // long enough for a cancel to land.
  const std::string job = "N\r\nq8000\r\nQ8000,24\r\nLS0,0,8000,7999,7999\r\nW1000,1\r\n";
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    printer.feed(job.data(), job.size());
    printer.end_job();
    done = true;
  });
  // A cancel before the job begins stops nothing: asked again until it lands.
  const auto asked = std::chrono::steady_clock::now();
  while (!done) {
    printer.cancel_job();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Output is read only after the join, when the feeder no longer touches the printer.
  feeder.join();
  // Two seconds is well under the default bound of ten, so a job ended by its wall time would fail
  // here as well as on the message.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
  ASSERT_FALSE(printer.diagnostics().empty());
  EXPECT_EQ(printer.diagnostics().back().message,
            "the job stops here (cancelled): the rest of it is read past");
  EXPECT_LT(printer.labels().size(), 1000u);
  // A last cancel may fall between the end of the job and the setting of done. It must not carry
  // over into this next job.
  expect_sample_as_on_a_fresh_printer(printer);
}

}  // namespace
}  // namespace velnor::testing
