// The job queue on its own: numbering, order, the printer's wait, and what a stop hands back.
#include <gtest/gtest.h>

#include <thread>

#include "job_queue.h"

namespace velnor::virtual_printer {
namespace {

// Leaves the id unset by the test: the queue gives it in push(), which also returns it.
std::shared_ptr<Job> job_of(const std::string& bytes) {
  auto job = std::make_shared<Job>();
  job->bytes = bytes;
  return job;
}

TEST(JobQueueTest, JobsAreNumberedAndTakenInTheOrderTheyCameWhole) {
  JobQueue queue;
  int taken = 0;
  queue.set_taken([&] { ++taken; });
  EXPECT_EQ(queue.push(job_of("a")), 1u);
  EXPECT_EQ(queue.push(job_of("b")), 2u);
  // number() uses up an id without queueing the job: cut becomes 3, so "c" is pushed as 4 while
  // only three jobs wait.
  Job cut;
  EXPECT_EQ(queue.number(cut), 3u);
  EXPECT_EQ(queue.push(job_of("c")), 4u);
  EXPECT_EQ(queue.waiting(), 3u);
  std::string order;
  for (int i = 0; i < 3; ++i) order += queue.take()->bytes;
  EXPECT_EQ(order, "abc");
  // The callback ran once for each job handed out, not for the pushes or for number().
  EXPECT_EQ(taken, 3);
  EXPECT_EQ(queue.waiting(), 0u);
}

TEST(JobQueueTest, TakeWaitsForAJobAndEndsWhenFinishedEmpty) {
  JobQueue queue;
  std::vector<std::string> printed;
  std::thread printer([&] {
    while (const std::shared_ptr<Job> job = queue.take()) printed.push_back(job->bytes);
  });
  queue.push(job_of("a"));
  queue.push(job_of("b"));
  // Finishing lets the printer take what waits, then ends it.
  queue.finish();
  printer.join();
  EXPECT_EQ(printed, (std::vector<std::string>{"a", "b"}));
  // Once finished and drained, take() returns null at once instead of blocking, which is also what
  // ended the thread's loop.
  EXPECT_EQ(queue.take(), nullptr);
}

TEST(JobQueueTest, CloseHandsBackTheJobsNotTakenAndWakesTheWaitingPrinter) {
  JobQueue queue;
  // Starts non-null, so the null checked below can only have come from take().
  std::shared_ptr<Job> got = job_of("unset");
  std::thread printer([&] { got = queue.take(); });
  // Gives the thread time to block in take(), so that close() has a waiter to wake.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<std::shared_ptr<Job>> none = queue.close();
  printer.join();
  EXPECT_EQ(got, nullptr);
  EXPECT_TRUE(none.empty());

  JobQueue full;
  full.push(job_of("a"));
  full.push(job_of("b"));
  full.take();
  full.push(job_of("c"));
  // Job 1 was taken, so close() returns 2 and 3, oldest first, and leaves nothing to take.
  const std::vector<std::shared_ptr<Job>> left = full.close();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0]->id, 2u);
  EXPECT_EQ(left[1]->id, 3u);
  EXPECT_EQ(full.take(), nullptr);
}

}  // namespace
}  // namespace velnor::virtual_printer
