// apply_math and eval_math_expr on arbitrary text: no crash, no hang, no unbounded stack.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filters/math_eval.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  rend::apply_math(text, 7.0);
  rend::apply_math(text, -0.5);
  rend::eval_math_expr(text, 3.0);
  return 0;
}
