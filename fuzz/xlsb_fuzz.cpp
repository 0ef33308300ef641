// Arbitrary bytes as an xlsb workbook (see workbook_fuzz.h).
#include "workbook_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_workbook(data, size, rend::open_xlsb);
  return 0;
}
