// ringora-analyze: the engine on recordings.
//
// Runs the program's own engine on WAV files and prints what the program
// would show: each analysed tap, each completed reading, each message, and
// a summary per file, as text or as one JSON object per line. The whole
// command is one function so that tests can run it with their own streams.
#pragma once

#include <csignal>
#include <cstdio>

// Returns the exit status: 0 every file was read and everything written, 1
// some file could not be read or some output was lost, 2 a usage error. out
// is made unbuffered (call it before anything else uses out), so that each
// line is one write. When *stop turns non-zero the run ends at once, its
// CSV and chart left as they were, with 1.
int rg_cli_main(int argc, char** argv, std::FILE* out, std::FILE* err,
                const volatile std::sig_atomic_t* stop = nullptr);
