/*
 * Writes a table as CSV text: the header line if there is one, then one CR LF-ended line per row,
 * and an empty string for a table with neither.
 */
#include "Csv.h"

std::string CsvField(const std::string& text)
{
    // A field is left bare unless it holds a comma, a quote, CR or LF; a,b becomes "a,b" and 5"
    // becomes "5""".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string CsvText(const Table& table)
{
    std::string text;
    const auto line = [&text](const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            text += (i ? "," : "") + CsvField(fields[i]);
        text += "\r\n";
    };
    if (!table.header.empty())
        line(table.header);
    for (const auto& row : table.rows)
        line(row);
    return text;
}
