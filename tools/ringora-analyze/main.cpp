/*
 * Hands the process's arguments and standard streams to the command.
 */
#include "tools/ringora-analyze/cli.h"

int main(int argc, char** argv) { return rg_cli_main(argc, argv, stdout, stderr); }
