// Calls into the sound server made on a helper thread, so that a server
// that never answers cannot hold the main loop.
//
// Opening, listing, stopping and closing devices all wait for the server,
// and miniaudio's waits have no timeout: a server that hangs, or a stream
// whose source vanished, would keep the caller waiting for good. Here the
// call runs on a thread of its own; the caller waits at most a deadline and
// may then give the call up. A given-up call keeps running, and when it
// finally returns its helper calls `orphan`, which frees what the call held.
//
//   rg_server_call c;
//   if (!rg_server_call_start(&c, work, orphan, arg)) ...;  // no thread: nothing ran
//   if (!rg_server_call_wait(&c, 1000) && rg_server_call_abandon(&c)) ...;  // given up
//
// or in one go: rg_server_call_run(work, orphan, arg, 1000).
#pragma once

#include <memory>

struct rg_server_job;

struct rg_server_call {
  std::shared_ptr<rg_server_job> job;  // empty once finished or given up
};

// Starts work(arg) on a helper thread; 0 when no thread could be made.
int rg_server_call_start(rg_server_call* c, void (*work)(void*), void (*orphan)(void*), void* arg);
// Waits at most ms; 1 once the call has finished (arg is the caller's again).
int rg_server_call_wait(rg_server_call* c, int ms);
// Gives the call up; 1 when it was given up (orphan will run), 0 when it had
// finished after all.
int rg_server_call_abandon(rg_server_call* c);
// Start, wait and give up when late: 1 finished in time, 0 given up, −1 not
// started (nothing ran, orphan never runs).
int rg_server_call_run(void (*work)(void*), void (*orphan)(void*), void* arg, int deadline_ms);
