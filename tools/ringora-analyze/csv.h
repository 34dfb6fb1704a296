// The set as a CSV file for a spreadsheet: a header row, then one row per
// file (RFC 4180: CRLF line ends, a field with a comma, a quote or a line
// break in double quotes, a quote doubled).
#pragma once

#include <cstdio>
#include <string>

#include "tools/ringora-analyze/set.h"

// The whole file's text.
std::string rg_set_csv(const rg_set& set);

// Writes it to path; false (with errno's text in why) when it cannot be
// written whole.
bool rg_set_write_csv(const rg_set& set, const char* path, std::string* why);

// Writes text to path as a whole; shared by the CSV and the chart.
bool rg_set_write_text(const std::string& text, const char* path, std::string* why);
