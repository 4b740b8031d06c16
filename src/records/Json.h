#pragma once
// The records' form: JSON objects whose fields keep the order they were set in, one
// line each in a record file.

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
