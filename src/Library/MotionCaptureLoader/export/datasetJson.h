// JSON of the dataset files, with numbers of single precision: a float is
// written as the shortest text that reads back as the same float (582.18396,
// not 582.1839599609375), as the values themselves are floats. Members keep
// the order in which they were set.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using datasetJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                         std::int64_t, std::uint64_t, float>;
