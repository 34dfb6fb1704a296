// ringora-analyze: the engine on recordings.
//
// Runs the program's own engine on WAV files and prints what the program
// would show: each analysed tap, each completed reading, each message, and
// a summary per file, as text or as one JSON object per line. The whole
// command is one function so that tests can run it with their own streams.
#pragma once

#include <cstdio>

// Returns the exit status: 0 every file read, 1 some file could not be
// read, 2 a usage error.
int rg_cli_main(int argc, char** argv, std::FILE* out, std::FILE* err);
