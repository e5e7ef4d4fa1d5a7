// Name lookup for network printers: bounded by the connection's deadline, whatever the resolver
// does.
#include "platform/posix/socket_lookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velnor::platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

// A resolver that answers, for any name, with the loopback address once it is released.
struct HeldResolver {
  // The mutex guards the three values below. All of it is static because the resolver is passed as
  // a plain function, and a lookup can still be running in it after lookup_until() has returned.
  static std::mutex mutex;
  static std::condition_variable changed;
  static bool released;
  static int calls;
  static bool finished;

  static int resolve(const char* /*host*/, const char* service, const addrinfo* hints,
                     addrinfo** result) {
    std::unique_lock<std::mutex> lock(mutex);
    ++calls;
    // Waiting lets go of the mutex, so a test can release the resolver meanwhile. If it was
    // released beforehand, the predicate lets the call straight through.
    changed.wait(lock, [] { return released; });
    const int status = ::getaddrinfo("127.0.0.1", service, hints, result);
    finished = true;
    changed.notify_all();
    return status;
  }
  // The state is shared by all tests here, so each one resets it before its lookup.
  static void reset(bool release) {
    std::lock_guard<std::mutex> lock(mutex);
    released = release;
    calls = 0;
    finished = false;
  }
  static void release_and_wait() {
    std::unique_lock<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
    // The flag is set in resolve() alone, so this would wait forever if no lookup had been
    // started.
    changed.wait(lock, [] { return finished; });
  }
};
std::mutex HeldResolver::mutex;
std::condition_variable HeldResolver::changed;
bool HeldResolver::released = false;
int HeldResolver::calls = 0;
bool HeldResolver::finished = false;

TEST(SocketLookupTest, NameThatIsNotAnsweredInTimeFails) {
  HeldResolver::reset(false);
  const Clock::time_point start = Clock::now();
  int error = 0;
  addrinfo* found =
      lookup_until("printer.example", "9100", deadline_in(200), &error, HeldResolver::resolve);
  const auto waited = Clock::now() - start;
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(error, kLookupTimedOut);
  // The lower bound sits 10 ms under the 200 ms deadline to allow for timing; the upper one shows
  // that the held resolver did not delay the return.
  EXPECT_GE(waited, std::chrono::milliseconds(190));
  EXPECT_LT(waited, std::chrono::seconds(2));
  // The abandoned lookup finishes later and frees what it found (the leak checker watches).
  HeldResolver::release_and_wait();
}

TEST(SocketLookupTest, NameAnsweredInTimeGivesItsAddresses) {
  HeldResolver::reset(true);
  int error = 0;
  addrinfo* found =
      lookup_until("printer.example", "9100", deadline_in(5000), &error, HeldResolver::resolve);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ai_socktype, SOCK_STREAM);
  EXPECT_EQ(HeldResolver::calls, 1);
  ::freeaddrinfo(found);
}

TEST(SocketLookupTest, NumericAddressesNeedNoResolver) {
  HeldResolver::reset(false);
  for (const char* host : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(host);
    int error = 0;
    // The deadline has already been reached and the resolver is held, so an address can come back
    // only if the numeric form is handled without it.
    addrinfo* found = lookup_until(host, "9100", deadline_in(0), &error, HeldResolver::resolve);
    ASSERT_NE(found, nullptr);
    ::freeaddrinfo(found);
  }
  EXPECT_EQ(HeldResolver::calls, 0);
}

}  // namespace
}  // namespace velnor::platform::posix
