// The set as a CSV file for a spreadsheet: a header row, then one row per
// file (RFC 4180: CRLF line ends, a field with a comma, a quote or a line
// break in double quotes, a quote doubled).
#pragma once

#include <string>

#include "tools/ringora-analyze/set.h"

// The whole file's text.
std::string rg_set_csv(const rg_set& set);
