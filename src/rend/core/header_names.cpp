// Column names from a row of cells, and repeated names made unique.
#include "core/header_names.h"

#include <unordered_map>
#include <unordered_set>

#include "core/cell_text.h"

namespace rend {

std::vector<std::string> header_names(std::span<const CellValue> cells,
                                      std::string_view blank_prefix, std::size_t first_number) {
  std::vector<std::string> names;
  names.reserve(cells.size());
  for (std::size_t idx = 0; idx < cells.size(); ++idx) {
    std::string text = value_to_text(cells[idx]);
    if (is_blank(text)) text = std::string(blank_prefix) + std::to_string(idx + first_number);
    names.push_back(std::move(text));
  }
  return names;
}

// Worked example: A, A_1, A gives A, A_1, A_2, and A, A, A_1 gives A, A_2, A_1: a generated
// name skips every name of the input and every name generated before it, so that each column
// can be found by its name.
std::vector<std::string> unique_headers(std::span<const std::string> names) {
  {
    // The usual case, all names distinct, told without copying a name (wide files have millions).
    std::unordered_set<std::string_view> distinct;
    distinct.reserve(names.size());
    bool repeated = false;
    for (const std::string& name : names) {
      if (!distinct.insert(name).second) {
        repeated = true;
        break;
      }
    }
    if (!repeated) return {names.begin(), names.end()};
  }
  std::unordered_set<std::string> taken(names.begin(), names.end());
  std::unordered_map<std::string, std::size_t> next_number;  // per repeated name
  std::unordered_set<std::string> seen;
  std::vector<std::string> result;
  result.reserve(names.size());
  for (const std::string& name : names) {
    if (seen.insert(name).second) {
      result.push_back(name);
      continue;
    }
    std::size_t& number = next_number[name];
    std::string generated;
    do {
      generated = name + "_" + std::to_string(++number);
    } while (!taken.insert(generated).second);
    result.push_back(std::move(generated));
  }
  return result;
}

}  // namespace rend
