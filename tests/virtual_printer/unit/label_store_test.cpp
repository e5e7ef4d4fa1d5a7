// The label store on its own: every bound, the order in which what it keeps goes, its pages,
// and copies read while the printer's thread writes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "label_store.h"

namespace velnor::virtual_printer {
namespace {

// Filler of an exact length: these tests use it for PNGs and job bytes alike, as only the size
// matters to them.
std::shared_ptr<const std::string> bytes(std::size_t size) {
  return std::make_shared<const std::string>(size, 'x');
}

// A job of the given labels (each a PNG of png_size bytes) printed whole.
void print_job(LabelStore& store, unsigned id, unsigned labels, std::size_t png_size = 10,
               std::size_t job_size = 0) {
  // The calls must keep this order: the job is opened, its labels are added under its id, numbered
  // from 1, and its own bytes come only with end_job(). With job_size left at 0 the PNGs alone
  // weigh on the byte budget.
  store.begin_job(id, {}, "host");
  for (unsigned number = 1; number <= labels; ++number) {
    store.add_label({id, number, 8, 8, 1, bytes(png_size), nullptr});
  }
  store.end_job(id, bytes(job_size));
}

// Names each label "job-number", as the store's own events do, and keeps the snapshot's order, so
// a comparison checks the order as well as what is kept.
std::vector<std::string> label_ids(const StoreSnapshot& snapshot) {
  std::vector<std::string> ids;
  for (const StoredLabel& label : snapshot.labels) {
    ids.push_back(std::to_string(label.job) + "-" + std::to_string(label.number));
  }
  return ids;
}

std::vector<unsigned> job_ids(const StoreSnapshot& snapshot) {
  std::vector<unsigned> ids;
  for (const StoredJob& job : snapshot.jobs) ids.push_back(job.id);
  return ids;
}

std::vector<std::string> events(const StoreSnapshot& snapshot) {
  std::vector<std::string> messages;
  for (const Event& event : snapshot.events) messages.push_back(event.message);
  return messages;
}

TEST(LabelStoreTest, OldestLabelsGoFirstAndJobsLeftWithoutLabelsFollow) {
  StoreLimits limits;
  limits.max_labels = 3;
  limits.max_jobs = 3;
  LabelStore store(limits);
  print_job(store, 1, 2);
  print_job(store, 2, 2);
  print_job(store, 3, 1);
  StoreSnapshot kept = store.snapshot();
  EXPECT_EQ(label_ids(kept), (std::vector<std::string>{"2-1", "2-2", "3-1"}));
  EXPECT_EQ(events(kept), (std::vector<std::string>{
                              "label 1-1 dropped: 3 labels are kept, the oldest go first",
                              "label 1-2 dropped: 3 labels are kept, the oldest go first"}));
  EXPECT_EQ(kept.labels_printed, 5u);
  EXPECT_EQ(kept.jobs[0].labels_kept, 0u);
  EXPECT_EQ(kept.jobs[0].labels_printed, 2u);
  // Jobs without labels stay until more jobs are kept than labels.
  EXPECT_EQ(job_ids(kept), (std::vector<unsigned>{1, 2, 3}));
  print_job(store, 4, 0);
  EXPECT_EQ(job_ids(store.snapshot()), (std::vector<unsigned>{2, 3, 4}));
  // The newest job stays without labels too: the page shows why it printed nothing.
  print_job(store, 5, 1);
  print_job(store, 6, 0);
  EXPECT_EQ(job_ids(store.snapshot()), (std::vector<unsigned>{2, 3, 5, 6}));
}

TEST(LabelStoreTest, OldestJobsGoWithTheirLabelsBeyondTheByteBudgetButNotTheNewestOrOneOpen) {
  StoreLimits limits;
  limits.max_kept_bytes = 1000;
  LabelStore store(limits);
  print_job(store, 1, 1, 300, 100);
  print_job(store, 2, 1, 300, 100);
  // Each job weighs 400 bytes, a 300-byte PNG and 100 bytes of its own. Two make 800; a third
  // would make 1200, so job 1 goes whole and 800 remain.
  EXPECT_EQ(store.snapshot(false).kept_bytes, 800u);
  print_job(store, 3, 1, 300, 100);
  StoreSnapshot kept = store.snapshot();
  EXPECT_EQ(job_ids(kept), (std::vector<unsigned>{2, 3}));
  EXPECT_EQ(label_ids(kept), (std::vector<std::string>{"2-1", "3-1"}));
  EXPECT_EQ(kept.kept_bytes, 800u);
  EXPECT_EQ(events(kept), (std::vector<std::string>{"job 1 and its 1 labels dropped: what is "
                                                    "kept would take more than 1000 bytes"}));
  // One job larger than the budget: the older ones go, it stays.
  print_job(store, 4, 1, 5000);
  EXPECT_EQ(job_ids(store.snapshot()), (std::vector<unsigned>{4}));
  // A job still printing stays whatever it takes.
  store.begin_job(5, {}, "host");
  // Two labels of 5000 bytes are ten times the budget of 1000. Job 4 goes to make room, but the
  // open job loses neither itself nor its first label.
  store.add_label({5, 1, 8, 8, 1, bytes(5000), nullptr});
  store.add_label({5, 2, 8, 8, 1, bytes(5000), nullptr});
  EXPECT_EQ(job_ids(store.snapshot()), (std::vector<unsigned>{5}));
  EXPECT_EQ(label_ids(store.snapshot()), (std::vector<std::string>{"5-1", "5-2"}));
}

TEST(LabelStoreTest, EntriesBeyondTheirBoundAreCountedAndJobNotesAlwaysKept) {
  StoreLimits limits;
  limits.max_entries_per_job = 2;
  limits.max_events = 2;
  LabelStore store(limits);
  store.begin_job(1, {}, "host");
  for (unsigned line = 1; line <= 5; ++line) {
    store.add_action(1, {line, 0, "A", "a"});
    // The second field is the line, 1 to 5 here. Of these five, the first two are kept and three
    // are only counted.
    store.add_diagnostic(1, {line, line, 0, "d"});
  }
  store.add_diagnostic(1, {9, 0, 0, "the job is larger than 9 bytes"});
  store.add_diagnostic(1, {9, 0, 0, "another note on the job"});
  store.end_job(1, bytes(9));
  for (int i = 1; i <= 3; ++i) store.add_event("event " + std::to_string(i));
  const StoreSnapshot kept = store.snapshot();
  const StoredJob& job = kept.jobs.at(0);
  EXPECT_EQ(job.actions.size(), 2u);
  EXPECT_EQ(job.actions_not_kept, 3u);
  ASSERT_EQ(job.diagnostics.size(), 4u);
  EXPECT_EQ(job.diagnostics_not_kept, 3u);
  EXPECT_EQ(job.diagnostics[2].message, "the job is larger than 9 bytes");
  // Events go the other way from a job's entries: the newest two stay and the oldest is dropped.
  EXPECT_EQ(events(kept), (std::vector<std::string>{"event 2", "event 3"}));
}

TEST(LabelStoreTest, ClearKeepsTheJobBeingPrintedAndThePrinterState) {
  LabelStore store(StoreLimits{});
  print_job(store, 1, 2, 10, 10);
  PrinterState printer;
  printer.graphics = {"LOGO"};
  store.set_printer(printer);
  store.begin_job(2, {}, "host");
  store.add_label({2, 1, 8, 8, 1, bytes(10), nullptr});
  store.clear();
  store.add_label({2, 2, 8, 8, 1, bytes(10), nullptr});
  store.end_job(2, bytes(10));
  const StoreSnapshot kept = store.snapshot();
  EXPECT_EQ(job_ids(kept), (std::vector<unsigned>{2}));
  EXPECT_EQ(label_ids(kept), (std::vector<std::string>{"2-2"}));
  EXPECT_EQ(kept.jobs[0].labels_kept, 1u);
  EXPECT_EQ(kept.jobs[0].labels_printed, 2u);
  EXPECT_EQ(kept.kept_bytes, 20u);
  EXPECT_EQ(kept.printer->graphics, std::vector<std::string>{"LOGO"});
  EXPECT_EQ(kept.jobs_printed, 2u);
}

TEST(LabelStoreTest, PagesRunNewestFirstFromAfterAndSayWhetherMoreFollow) {
  LabelStore store(StoreLimits{});
  // Jobs 2 and 4 get two labels each; 1, 3 and 5 get none, so the label pages have to step over
  // them.
  for (unsigned id = 1; id <= 5; ++id) print_job(store, id, id % 2 == 0 ? 2 : 0);
  const auto ids_of = [](const JobsPage& page) {
    std::vector<unsigned> ids;
    for (const JobPageEntry& entry : page.jobs) ids.push_back(entry.job.id);
    return ids;
  };
  // The first argument is the job id to continue below, with 0 for a start at the newest; the
  // second is the page's length.
  const JobsPage newest = store.jobs_page(0, 2);
  EXPECT_EQ(ids_of(newest), (std::vector<unsigned>{5, 4}));
  EXPECT_TRUE(newest.more);
  EXPECT_EQ(newest.jobs[1].labels, (std::vector<unsigned>{1, 2}));
  const JobsPage last = store.jobs_page(3, 10);
  EXPECT_EQ(ids_of(last), (std::vector<unsigned>{2, 1}));
  EXPECT_FALSE(last.more);
  EXPECT_TRUE(store.jobs_page(1, 10).jobs.empty());

  const auto label_ids_of = [](const LabelsPage& page) {
    std::vector<std::string> ids;
    for (const LabelPageEntry& entry : page.labels) {
      ids.push_back(std::to_string(entry.label.job) + "-" + std::to_string(entry.label.number));
    }
    return ids;
  };
  // Labels run newest first within a job too. After 4-2 come 4-1, 2-2 and 2-1; a page of two stops
  // before 2-1, hence more is true.
  const LabelsPage labels = store.labels_page(4, 2, 2);
  EXPECT_EQ(label_ids_of(labels), (std::vector<std::string>{"4-1", "2-2"}));
  EXPECT_TRUE(labels.more);
  EXPECT_TRUE(labels.labels[0].job_kept);
  EXPECT_EQ(labels.labels[0].source, "host");
  EXPECT_EQ(label_ids_of(store.labels_page(2, 2, 5)), (std::vector<std::string>{"2-1"}));
  EXPECT_EQ(store.label_png(4, 2)->size(), 10u);
  // Job 3 is kept but has no labels, so its label 1 gives null.
  EXPECT_EQ(store.label_png(3, 1), nullptr);
}

// Copies taken while jobs arrive are each whole: every label's job is listed, the labels are
// in order, and what is kept stays within its bounds.
TEST(LabelStoreTest, SnapshotsAndPagesReadWhileJobsArriveAreConsistent) {
  StoreLimits limits;
  limits.max_labels = 50;
  limits.max_kept_bytes = 4000;
  LabelStore store(limits);
  std::atomic<bool> done{false};
  std::thread printer([&] {
    // Jobs have 0, 1 or 2 labels and weigh 20, 60 or 100 bytes. They print 2001 labels in all
    // against a bound of 50, so labels are being dropped during most of the run.
    for (unsigned id = 1; id <= 2000; ++id) print_job(store, id, id % 3, 40, 20);
    done = true;
  });
  unsigned long long reads = 0;
  // The second condition ensures one pass of the checks even when the printer finishes before the
  // first read.
  while (!done || reads == 0) {
    const StoreSnapshot kept = store.snapshot();
    ASSERT_LE(kept.labels.size(), limits.max_labels);
    // The newest job may exceed the budget alone; nothing older stays then.
    ASSERT_TRUE(kept.kept_bytes <= limits.max_kept_bytes || kept.jobs.size() <= 2);
    // Hides the helper bytes() inside this loop. A job's kept_bytes leaves out its PNGs, so they
    // are added label by label, and the sum must equal the total taken in the same copy.
    std::size_t bytes = 0;
    for (const StoredJob& job : kept.jobs) bytes += job.kept_bytes;
    for (std::size_t i = 0; i < kept.labels.size(); ++i) {
      bytes += kept.labels[i].png->size();
      if (i > 0) {
        // Pairs compare by job, then by number; the strict comparison also rules out a label
        // listed twice.
        ASSERT_LT(std::make_pair(kept.labels[i - 1].job, kept.labels[i - 1].number),
                  std::make_pair(kept.labels[i].job, kept.labels[i].number));
      }
      ASSERT_TRUE(std::any_of(kept.jobs.begin(), kept.jobs.end(), [&](const StoredJob& job) {
        return job.id == kept.labels[i].job;
      }));
    }
    ASSERT_EQ(bytes, kept.kept_bytes);
    // Read after the snapshot, when more jobs may have arrived, so the page is checked only
    // against itself.
    const JobsPage page = store.jobs_page(0, 5);
    for (std::size_t i = 1; i < page.jobs.size(); ++i) {
      ASSERT_GT(page.jobs[i - 1].job.id, page.jobs[i].job.id);
    }
    ++reads;
  }
  printer.join();
  // The count covers every job ended, including those long since dropped from the store.
  EXPECT_EQ(store.snapshot(false).jobs_printed, 2000u);
}

}  // namespace
}  // namespace velnor::virtual_printer
