#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/server_call.h"

namespace {

// A call that returns only when the test lets it: a server that hangs.
struct held_call {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> worked{0};
  std::atomic<int> orphaned{0};  // the orphan hook's last touch of this record
  static void work(void* arg) {
    auto* h = static_cast<held_call*>(arg);
    h->released.wait();
    h->worked.store(1);
  }
  static void orphan(void* arg) { static_cast<held_call*>(arg)->orphaned.store(1); }
};

// Waits for another thread's flag, at most `seconds`.
bool await(const std::atomic<int>& flag, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!flag.load() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  return flag.load() != 0;
}

void quick(void* arg) { static_cast<std::atomic<int>*>(arg)->store(1); }
void never(void*) { ADD_FAILURE() << "orphan of a call that finished in time"; }

TEST(ServerCall, AQuickCallFinishesInTime) {
  std::atomic<int> done{0};
  EXPECT_EQ(rg_server_call_run(quick, never, &done, 5000), 1);
  EXPECT_EQ(done.load(), 1);
}

TEST(ServerCall, AHangingCallIsGivenUpAndCleansUpWhenItReturns) {
  held_call h;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(rg_server_call_run(held_call::work, held_call::orphan, &h, 50), 0);
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(waited, std::chrono::seconds(5)) << "the caller waited far past the deadline";
  EXPECT_EQ(h.worked.load(), 0);
  // The server answers at last: the helper finishes and hands the call to its orphan hook.
  h.release.set_value();
  ASSERT_TRUE(await(h.orphaned, 10)) << "the orphan hook never ran";
  EXPECT_EQ(h.worked.load(), 1);
}

TEST(ServerCall, WaitingAgainFindsACallThatFinishedLate) {
  held_call h;
  rg_server_call c;
  ASSERT_EQ(rg_server_call_start(&c, held_call::work, never, &h), 1);
  EXPECT_EQ(rg_server_call_wait(&c, 0), 0);
  h.release.set_value();
  EXPECT_EQ(rg_server_call_wait(&c, 10000), 1);
  EXPECT_EQ(h.worked.load(), 1);
  EXPECT_EQ(rg_server_call_abandon(&c), 0) << "a finished call cannot be given up";
}

}  // namespace
