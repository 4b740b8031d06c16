#pragma once
// A result as rows of texts: what a front end lays out (a terminal's aligned columns,
// a window's table, a certificate's table). Plain C++.

#include <string>
#include <vector>

struct Table {
    std::vector<std::string> header; // none for rows that each begin with their label
    std::vector<std::vector<std::string>> rows;
};
