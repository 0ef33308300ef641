// Arbitrary bytes as the XML of a worksheet, read by the sheet scanner and by expat. Whatever the
// scanner takes, expat must take too, with the same events; splitting the input into chunks
// (the first byte sets their size) must change nothing. The scanner may hand any document back,
// but what it reported until then must agree with expat.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "workbook/xml_events.h"
#include "workbook/xml_scan.h"

namespace {

rend::ScanStatus scan(std::string_view xml, std::size_t chunk_size, rend::XmlEventLog& events) {
  rend::XmlScanner scanner;
  for (std::size_t pos = 0; pos < xml.size(); pos += chunk_size) {
    if (scanner.feed(xml.substr(pos, chunk_size), events) != rend::ScanStatus::kScanning) break;
  }
  return scanner.finish(events);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Small chunks, and chunks longer than the scanner's bridge between them.
  const std::size_t chunk_size = data[0] < 128 ? 1 + data[0] % 16 : std::size_t{data[0]} * 4;
  const std::string_view xml(reinterpret_cast<const char*>(data) + 1, size - 1);

  rend::XmlEventLog whole;
  const rend::ScanStatus status = scan(xml, xml.size() + 1, whole);
  rend::XmlEventLog chunked;
  if (scan(xml, chunk_size, chunked) != status) std::abort();

  rend::XmlEventLog expat;
  rend::ExpatParser<rend::XmlEventLog> parser(expat);
  const bool expat_took = parser.feed(xml) && parser.finish();
  if (status == rend::ScanStatus::kDone) {
    if (chunked.log != whole.log || !expat_took || expat.log != whole.log) std::abort();
  } else if (expat_took) {
    // What the scanner reported before it gave up is what expat reports up to there.
    if (!expat.log.starts_with(whole.log) || !expat.log.starts_with(chunked.log)) std::abort();
  }
  return 0;
}
