/*
 * Runs a blocking call on a detached thread and settles by one atomic exchange who owns its
 * argument afterwards. The helper and the caller's handle share the job record, so it outlives
 * whichever lets go first. Start comes first, then waits, then abandon if the wait ran out.
 */
#include "app/server_call.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

struct rg_server_job {
  void (*work)(void*) = nullptr;
  void (*orphan)(void*) = nullptr;
  void* arg = nullptr;
  // Running until the helper (finished) or the caller (given up) claims it:
  // exactly one of the two wins, so orphan runs exactly when nobody waits.
  std::atomic<int> state{0};
  std::promise<void> done;
  std::future<void> finished;
};

namespace {
constexpr int kRunning = 0, kFinished = 1, kGivenUp = 2;

void helper(std::shared_ptr<rg_server_job> job) {
  job->work(job->arg);
  int expected = kRunning;
  if (job->state.compare_exchange_strong(expected, kFinished)) {
    try {
      job->done.set_value();
    } catch (...) {
    }
  } else if (job->orphan) {
    // The exchange failed, so the caller has given up and left arg behind: freeing it falls to
    // this thread.
    job->orphan(job->arg);
  }
}
}  // namespace

int rg_server_call_start(rg_server_call* c, void (*work)(void*), void (*orphan)(void*), void* arg) {
  c->job.reset();
  try {
    auto job = std::make_shared<rg_server_job>();
    job->work = work;
    job->orphan = orphan;
    job->arg = arg;
    job->finished = job->done.get_future();
    std::thread(helper, job).detach();
    // Handed over only once the thread exists; after a failed start the handle stays empty.
    c->job = std::move(job);
    return 1;
  } catch (...) {
    return 0;
  }
}

int rg_server_call_wait(rg_server_call* c, int ms) {
  if (!c->job) return 1;
  bool ready = false;
  try {
    ready = c->job->finished.wait_for(std::chrono::milliseconds(ms < 0 ? 0 : ms)) == std::future_status::ready;
  } catch (...) {
  }
  // The helper sets kFinished just before the promise, so a timeout landing between the two still
  // counts as finished.
  if (!ready && c->job->state.load() != kFinished) return 0;
  c->job.reset();
  return 1;
}

int rg_server_call_abandon(rg_server_call* c) {
  if (!c->job) return 0;
  int expected = kRunning;
  const bool given_up = c->job->state.compare_exchange_strong(expected, kGivenUp);
  c->job.reset();
  return given_up ? 1 : 0;
}

int rg_server_call_run(void (*work)(void*), void (*orphan)(void*), void* arg, int deadline_ms) {
  rg_server_call c;
  if (!rg_server_call_start(&c, work, orphan, arg)) return -1;
  if (rg_server_call_wait(&c, deadline_ms)) return 1;
  // The work may end between the timeout and the give-up; abandon then returns 0 and this reports
  // 1.
  return rg_server_call_abandon(&c) ? 0 : 1;
}
