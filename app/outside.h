// Outside programs the shell starts: the browser for the maker's web page,
// and the desktop's file dialog (zenity, else kdialog) for stretch tables.
// Programs are started with an argument vector, never through a shell, so
// no text — a folder or file name with quotes, spaces or shell characters —
// can change what runs; it reaches the program unchanged.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Starts program (looked up on PATH) with one argument and does not wait.
// Returns the child's pid, or -1 when it could not be started.
pid_t rg_spawn_detached(const char* program, const char* arg);

// Collects the child if it has ended; 1 when it was collected.
int rg_reap(pid_t pid);
// The same, and *failed 1 when the child ended with an error status or by a
// signal (xdg-open that found no browser), else 0.
int rg_reap_failed(pid_t pid, int* failed);

// What the file dialog gave.
enum rg_choice : int {
  RG_CHOSEN = 1,       // a path is in out
  RG_CANCELLED = 0,    // closed without a choice (or the dialog failed)
  RG_NO_DIALOG = -1,   // neither zenity nor kdialog is on the PATH
  RG_UNUSABLE = -2,    // the answer is no absolute path, or too long for out
  RG_LINE_BREAK = -3,  // the answer ran over more than one line
};

// Shows the file dialog and waits for it: open mode (save 0) lists
// comma-separated and text files in folder; save mode (save 1) starts at
// folder/name and asks before replacing a file. The dialog's one line of
// output is the path. Blocks the calling thread while the dialog is up.
rg_choice rg_choose_file(int save, const char* prompt, const char* folder, const char* name, char* out, size_t size);
