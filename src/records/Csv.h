#pragma once
// Tables as CSV for a spreadsheet (RFC 4180): a field with a comma, a quote or a line
// break is quoted, its quotes doubled; each line ends with CR LF. Text stays UTF-8.
// Plain C++.

#include "Table.h"

#include <string>

std::string CsvField(const std::string& text);
// The header (when it has one), then the rows.
std::string CsvText(const Table& table);
