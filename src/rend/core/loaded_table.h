#pragma once
// A loaded data file. The workbook readers build it, the loaders hand it to the request layer.
#include <string>
#include <vector>

#include "core/table.h"

namespace rend {

// Its table and, for a workbook, every sheet name in workbook order.
struct LoadedTable {
  Table table;
  std::vector<std::string> sheet_names;
};

}  // namespace rend
