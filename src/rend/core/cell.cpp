// The value of a number cell.
#include "core/cell.h"

namespace rend {

double CellValue::number() const {
  switch (kind()) {
    case CellKind::kUint:
      return static_cast<double>(as_uint());
    case CellKind::kInt:
      return static_cast<double>(as_int());
    case CellKind::kFloat:
      return as_float();
    default:
      return 0.0;
  }
}

}  // namespace rend
