#pragma once
// ORDER BY: successive stable sorts of the rows, one per entry.
#include <cstddef>
#include <span>
#include <string_view>

#include "core/error.h"
#include "core/table.h"
#include "query/query.h"

namespace rend {

inline constexpr std::string_view kOrderColumnNotFound = "Order column not found: ";

// Successive stable sorts, the last entry first, so that the first entry decides.
Result<Table> apply_order_by(const Table& table, std::span<const OrderBy> order_by);
// True when row a must come before row b for this key. Not always a strict weak order (NaN,
// mixed numbers and texts); the sort copes with that.
bool order_by_row_less(const Table& table, std::size_t row_a, std::size_t row_b,
                       std::size_t col_idx, bool descending);

}  // namespace rend
