// Outside programs the shell starts: the browser for the maker's web page.
// Programs are started with an argument vector, never through a shell, so
// no text can change what runs.
#pragma once

#include <sys/types.h>

// Starts program (looked up on PATH) with one argument and does not wait.
// Returns the child's pid, or -1 when it could not be started.
pid_t rg_spawn_detached(const char* program, const char* arg);

// Collects the child if it has ended; 1 when it was collected.
int rg_reap(pid_t pid);
