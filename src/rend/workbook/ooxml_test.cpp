#include "workbook/ooxml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rend {
namespace {

// "_xHHHH_" is one UTF-16 code unit, four hexadecimal digits of either case; runs of escapes join
// into surrogate pairs; anything short of the exact form stays as it is.
TEST(UnescapeOoxmlText, DecodesTheEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain _ text", "plain _ text"},
      {"a_x000D_b", "a\rb"},
      {"_x005F_x000D_", "_x000D_"},
      {"_x00e9__x00C9_", "\u00E9\u00C9"},
      {"_xD83D__xDE00_!", "\U0001F600!"},
      {"_xD83D_x", "\uFFFDx"},
      {"_xDE00__xD83D_", "\uFFFD\uFFFD"},
      {"_x000D", "_x000D"},
      {"_x00G1_", "_x00G1_"},
      {"_X000D_", "_X000D_"},
      {"__x0041__", "_A_"},
  };
  for (const auto& [text, expected] : cases) {
    std::string unescaped = text;
    unescape_ooxml_text(unescaped);
    EXPECT_EQ(unescaped, expected) << text;
  }
}

// A sheet's part by its relationship id; the shared strings and styles by their relationship's
// kind, else the usual file beside the workbook part.
TEST(WorkbookParts, FoundByIdOrKind) {
  const std::vector<Relationship> relationships = {
      {"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
       "xl/worksheets/sheet1.xml"},
      {"rId2", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles",
       "xl/theme/odd-styles.xml"},
  };
  EXPECT_EQ(sheet_part_for(relationships, "rId1"), "xl/worksheets/sheet1.xml");
  EXPECT_EQ(sheet_part_for(relationships, "rId9"), "");
  EXPECT_EQ(sheet_part_for(relationships, "rid1"), "");
  EXPECT_EQ(related_part(relationships, "styles", "xl/workbook.xml", "styles.xml"),
            "xl/theme/odd-styles.xml");
  EXPECT_EQ(related_part(relationships, "sharedStrings", "xl/workbook.xml", "sharedStrings.xml"),
            "xl/sharedStrings.xml");
  EXPECT_EQ(related_part({}, "styles", "book/main.bin", "styles.bin"), "book/styles.bin");
}

}  // namespace
}  // namespace rend
