// The readers on damaged, truncated, hostile and unusual input: never a crash, a hang or a huge
// allocation; a clear message instead. Also the sheet XML details that real-world files show
// (rows out of order, cells without references, escapes, rich text, phonetic runs).
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <sstream>

#include "core/cell_text.h"
#include "core/memory_budget.h"
#include "workbook/ooxml.h"
#include "workbook/reader.h"
#include "workbook/test_books.h"

namespace rend {
namespace {

const std::filesystem::path kRoot = std::filesystem::path(SORVEL_SOURCE_DIR);
const std::filesystem::path kFixtures = kRoot / "tests" / "fixtures" / "workbooks";

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

using testing::zip_of;

constexpr std::string_view kWorkbookXml =
    R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
constexpr std::string_view kWorkbookRels =
    R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";

// An xlsx of one sheet "S" with this sheetData content and these shared strings.
WorkbookBytes xlsx_with(std::string_view sheet_data, std::string_view shared_strings = "",
                        std::string_view before_sheet = "") {
  const std::string sheet = std::string(before_sheet) + "<worksheet><sheetData>" +
                            std::string(sheet_data) + "</sheetData></worksheet>";
  return std::make_shared<const std::string>(
      zip_of({{"xl/workbook.xml", std::string(kWorkbookXml)},
              {"xl/_rels/workbook.xml.rels", std::string(kWorkbookRels)},
              {"xl/worksheets/sheet1.xml", sheet},
              {"xl/sharedStrings.xml", "<sst>" + std::string(shared_strings) + "</sst>"}}));
}

// Every cell of the table as text, header row first.
std::vector<std::vector<std::string>> table_texts(const Table& table) {
  std::vector<std::vector<std::string>> rows{table.columns};
  for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
    rows.emplace_back();
    for (std::size_t col_idx = 0; col_idx < table.column_count(); ++col_idx) {
      rows.back().push_back(value_to_text(table.cell(row_idx, col_idx)));
    }
  }
  return rows;
}

using Rows = std::vector<std::vector<std::string>>;

TEST(WorkbookXml, SheetDataDetails) {
  const struct {
    std::string_view what;
    std::string_view sheet_data;
    std::string_view shared_strings;
    Rows rows;
  } cases[] = {
      {"rows out of order land in place",
       R"(<row r="3"><c r="A3"><v>3</v></c></row><row r="1"><c r="A1"><v>1</v></c></row>)"
       R"(<row r="2"><c r="B2"><v>2</v></c></row>)",
       "",
       {{"1", "Column2"}, {"", "2"}, {"3", ""}}},
      {"cells and rows without references follow the previous ones",
       R"(<row><c><v>1</v></c><c><v>2</v></c></row><row><c r="B2"><v>4</v></c><c><v>5</v></c></row>)",
       "",
       {{"1", "2", "Column3"}, {"", "4", "5"}}},
      {"a later cell at the same place replaces the earlier",
       R"(<row r="1"><c r="A1"><v>1</v></c><c r="A1"><v>2</v></c></row>)",
       "",
       {{"2"}}},
      {"escapes, rich text runs and phonetic runs in shared strings",
       R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
       R"(<c r="C1" t="s"><v>2</v></c><c r="D1" t="s"><v>7</v></c><c r="E1"><v>5</v></c></row>)",
       R"(<si><t>a_x000D_b</t></si><si><r><t>ri</t></r><r><rPr/><t xml:space="preserve">ch </t></r>)"
       R"(</si><si><t>kanji</t><rPh><t>kana</t></rPh></si>)",
       {{"a\rb", "rich ", "kanji", "Column4", "5"}}},  // a dangling index holds nothing
      {"an escaped underscore keeps the escape's text",
       R"(<row r="1"><c r="A1" t="inlineStr"><is><t>_x005F_x000D_</t></is></c></row>)",
       "",
       {{"_x000D_"}}},
      {"formula results, booleans, errors and empty formulas",
       R"(<row r="1"><c r="A1" t="str"><f>A</f><v>txt</v></c><c r="B1" t="b"><v>1</v></c>)"
       R"(<c r="C1" t="e"><v>#DIV/0!</v></c><c r="D1"><f>X</f></c><c r="E1" s="3"/></row>)"
       R"(<row r="2"><c r="A2"><v>not a number</v></c><c r="B2" t="b"><v>0</v></c></row>)",
       "",
       {{"txt", "true", "Column3"}, {"not a number", "false", ""}}},
      {"namespace prefixes are ignored",
       R"(<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>p</x:t></x:is></x:c></x:row>)",
       "",
       {{"p"}}},
      {"references, CDATA and line ends in inline strings",
       "<row r='1'><c r='A1' t='inlineStr'><is><t>a&amp;b&#x20AC;\r\n<![CDATA[<c>]]></t></is></c>"
       "<c r=\"B1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> x </t></is></c></row>",
       "",
       {{"a&b\xE2\x82\xAC\n<c>", " x "}}},
      {"an instruction among the shared strings: they are read again from the start",
       R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)",
       R"(<si><t>a&amp;b</t></si><?pi x?><si><t><![CDATA[<c>]]></t></si>)",
       {{"a&b", "<c>"}}},
      {"an instruction after some rows: the sheet is read again from the start",
       R"(<row r="1"><c r="A1"><v>1</v></c></row><?pi x?><row r="2"><c r="A2"><v>2</v></c></row>)",
       "",
       {{"1"}, {"2"}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const Result<Table> table = testing::load_book(xlsx_with(test.sheet_data, test.shared_strings),
                                                   "xlsx", std::nullopt, "t.xlsx");
    ASSERT_TRUE(table.has_value()) << table.error().message;
    EXPECT_EQ(table_texts(*table), test.rows);
  }
}

TEST(WorkbookXml, DamagedOrHostileSheets) {
  const struct {
    std::string_view what;
    WorkbookBytes bytes;
  } cases[] = {
      {"a reference outside the sheet", xlsx_with(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)")},
      {"row zero", xlsx_with(R"(<row r="0"><c><v>1</v></c></row>)")},
      {"unclosed elements", xlsx_with(R"(<row r="1"><c r="A1"><v>1</v>)")},
      // Entity expansion: refused with the document type declaration.
      {"entity expansion",
       xlsx_with(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&b;</t></is></c></row>)", "",
                 R"(<!DOCTYPE w [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">)"
                 R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)")},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const Result<Table> first = testing::load_book(test.bytes, "xlsx", std::nullopt, "t.xlsx");
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().message, "Cannot open Excel file: t.xlsx");
    const Result<Table> named = testing::load_book(test.bytes, "xlsx", "S", "t.xlsx");
    ASSERT_FALSE(named.has_value());
    EXPECT_EQ(named.error().message, "Cannot read sheet: S");
  }
}

// Workbooks whose size is beyond what may be loaded are refused with the size limit's message,
// before the memory is taken: a used range of far more empty cells than the sheet holds, a part
// that declares more than the archive may inflate to (refused before it is inflated), and shared
// strings whose declared count alone would exceed the memory budget (refused before any is read).
TEST(WorkbookXml, RefusedForTheirSize) {
  const std::string one_cell = R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)";
  // 80 MB of XML in an archive of about 80 KB: over its allowance of 64 MiB and 100 times its size.
  const std::string long_sheet =
      R"(<row r="1"><c r="A1"><v>1</v></c></row>)" + std::string(std::size_t{80} << 20, ' ');
  const auto deflated = [](const std::string& sheet, const std::string& strings) {
    return std::make_shared<const std::string>(
        zip_of({{"xl/workbook.xml", std::string(kWorkbookXml)},
                {"xl/_rels/workbook.xml.rels", std::string(kWorkbookRels)},
                {"xl/worksheets/sheet1.xml",
                 "<worksheet><sheetData>" + sheet + "</sheetData></worksheet>"},
                {"xl/sharedStrings.xml", strings}},
               true));
  };
  // Six million strings declared in a part of 30 MB that could hold them, holding one.
  const std::string declared = R"(<sst count="6000000" uniqueCount="6000000"><si><t>a</t></si>)" +
                               std::string(std::size_t{30} << 20, ' ') + "</sst>";
  const struct {
    std::string_view what;
    WorkbookBytes bytes;
    std::size_t budget;  // 0: the system's
  } cases[] = {
      // A used range of 17 billion cells from two cells.
      {"far corners",
       xlsx_with(R"(<row r="1"><c r="A1"><v>1</v></c></row>)"
                 R"(<row r="1048576"><c r="XFD1048576"><v>2</v></c></row>)"),
       0},
      {"a sheet part beyond the archive's allowance", deflated(long_sheet, "<sst/>"), 0},
      {"a shared-strings part beyond the archive's allowance",
       deflated(one_cell, "<sst>" + std::string(std::size_t{80} << 20, ' ') + "</sst>"), 0},
      {"six million shared strings declared", deflated(one_cell, declared), std::size_t{64} << 20},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    std::optional<ScopedMemoryBudget> budget;
    if (test.budget != 0) budget.emplace(test.budget);
    for (const std::optional<std::string_view> sheet : {std::optional<std::string_view>(), {"S"}}) {
      const Result<Table> table = testing::load_book(test.bytes, "xlsx", sheet, "/d/t.xlsx");
      ASSERT_FALSE(table.has_value());
      EXPECT_EQ(table.error().message, "File too large to load: t.xlsx");
    }
  }
  // A declared count the part cannot hold is not believed: the one string loads.
  const ScopedMemoryBudget budget(std::size_t{64} << 20);
  const Result<Table> table = testing::load_book(
      deflated(one_cell, R"(<sst uniqueCount="6000000"><si><t>a</t></si></sst>)"), "xlsx",
      std::nullopt, "/d/t.xlsx");
  ASSERT_TRUE(table.has_value()) << table.error().message;
  EXPECT_EQ(table->columns, std::vector<std::string>{"a"});
}

// Shared strings take room for their declared count at once, and growing beyond it is weighed
// with the old and the new list held together.
TEST(WorkbookXml, SharedStringsWeighTheirGrowth) {
  const ScopedMemoryBudget budget(std::size_t{1} << 20);
  SharedStrings declared;
  EXPECT_FALSE(declared.expect(100000, 1 << 20));  // 1.6 MB of string views
  EXPECT_TRUE(declared.over_budget());
  SharedStrings believed;
  EXPECT_TRUE(believed.expect(1000, 1 << 20));
  EXPECT_GE(believed.memory_bytes(), 1000 * sizeof(std::string_view));
  // 40,000 views take 640 KB; doubling them holds 1.9 MB at once.
  SharedStrings grown;
  std::size_t added = 0;
  while (grown.add("") && added < 100000) ++added;
  EXPECT_TRUE(grown.over_budget());
  EXPECT_LT(added, std::size_t{1} << 16);
}

// Shared strings or cells beyond the memory budget are refused as they arrive, before the memory
// is taken (a small archive can inflate to hundreds of millions of them).
TEST(WorkbookXml, BeyondTheMemoryBudget) {
  std::string strings;
  for (int idx = 0; idx < 100000; ++idx) strings += "<si><t>s</t></si>";
  std::string rows;
  for (int idx = 1; idx <= 70000; ++idx) {
    rows += "<row r=\"" + std::to_string(idx) + "\"><c><v>1</v></c></row>";
  }
  const struct {
    std::string_view what;
    WorkbookBytes bytes;
  } cases[] = {
      {"shared strings", xlsx_with(R"(<row r="1"><c t="s"><v>0</v></c></row>)", strings)},
      {"cells", xlsx_with(rows)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    {
      const ScopedMemoryBudget budget(1 << 20);
      for (const std::optional<std::string_view> sheet :
           {std::optional<std::string_view>(), {"S"}}) {
        const Result<Table> table = testing::load_book(test.bytes, "xlsx", sheet, "/d/t.xlsx");
        ASSERT_FALSE(table.has_value());
        EXPECT_EQ(table.error().message, "File too large to load: t.xlsx");
      }
    }
    EXPECT_TRUE(testing::load_book(test.bytes, "xlsx", std::nullopt, "/d/t.xlsx").has_value());
  }
}

// Password protection is told from damage: an encrypted package is a compound file holding both
// EncryptionInfo and EncryptedPackage; an encrypted xls holds FILEPASS among its globals.
TEST(WorkbookPassword, ToldFromDamage) {
  using testing::biff_file_pass;
  using testing::biff_globals_with;
  using testing::compound_file_of;
  const std::string key(300, 'k');
  const std::string package(2000, 'p');
  const struct {
    std::string_view what;
    std::string bytes;
    bool protected_;
  } cases[] = {
      {"an encrypted package",
       compound_file_of({{"EncryptionInfo", key}, {"EncryptedPackage", package}}), true},
      {"stream names in any letter case",
       compound_file_of({{"encryptioninfo", key}, {"ENCRYPTEDPACKAGE", package}}), true},
      {"an xls with FILEPASS",
       compound_file_of({{"Workbook", biff_globals_with(biff_file_pass())}}), true},
      {"a BIFF5 xls with FILEPASS",
       compound_file_of({{"Book", biff_globals_with(biff_file_pass())}}), true},
      {"only one of the two streams", compound_file_of({{"EncryptionInfo", key}}), false},
      {"an xls without FILEPASS", compound_file_of({{"Workbook", biff_globals_with("")}}), false},
      {"FILEPASS after the globals' end",
       compound_file_of({{"Workbook", biff_globals_with("") + biff_file_pass()}}), false},
      {"a zip archive", testing::zip_of({{"EncryptionInfo", key}}), false},
      {"a damaged compound file",
       compound_file_of({{"EncryptionInfo", key}, {"EncryptedPackage", package}}).substr(0, 600),
       false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(is_password_protected(test.bytes), test.protected_);
  }
}

TEST(WorkbookXml, PackagesWithoutTheirParts) {
  const auto without = [](std::string_view left_out) {
    std::vector<std::pair<std::string, std::string>> parts = {
        {"xl/workbook.xml", std::string(kWorkbookXml)},
        {"xl/_rels/workbook.xml.rels", std::string(kWorkbookRels)},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData/></worksheet>"}};
    std::erase_if(parts, [&](const auto& part) { return part.first == left_out; });
    return std::make_shared<const std::string>(zip_of(parts));
  };
  EXPECT_FALSE(open_xlsx(without("xl/workbook.xml")).has_value());
  // Without relationships the sheet is listed but cannot be read.
  const auto no_rels = open_xlsx(without("xl/_rels/workbook.xml.rels"));
  ASSERT_TRUE(no_rels.has_value());
  EXPECT_EQ(no_rels->sheet_names, std::vector<std::string>{"S"});
  const Result<Table> missing_sheet =
      testing::load_book(without("xl/worksheets/sheet1.xml"), "xlsx", "S", "t.xlsx");
  ASSERT_FALSE(missing_sheet.has_value());
  EXPECT_EQ(missing_sheet.error().message, "Cannot read sheet: S");
  // A workbook without sheets.
  const auto empty_book = std::make_shared<const std::string>(
      zip_of({{"xl/workbook.xml", "<workbook><sheets/></workbook>"}}));
  const Result<Table> no_sheets = testing::load_book(empty_book, "xlsx", std::nullopt, "t.xlsx");
  ASSERT_FALSE(no_sheets.has_value());
  EXPECT_EQ(no_sheets.error().message, "No sheets in workbook");
}

// Truncated and bit-flipped copies of real books of every format: each load either succeeds with
// a rectangular table or fails with one of the loader's messages.
TEST(WorkbookRobustness, TruncatedAndFlippedBooks) {
  const char* const books[] = {
      "gen/rules.xlsx",         "gen/rules.xlsb",
      "gen/rules.xls",          "gen/rules_biff5.xls",
      "date_1904.xlsb",         "cyrillic_sheet_name.xls",
      "sheet_name_parsing.xls", "richtext-after-plain.xlsx",
  };
  const std::filesystem::path stored = kRoot / "fuzz" / "corpus" / "xlsx_fuzz" / "rules.xlsx";
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const char* book : books) inputs.emplace_back(book, read_bytes(kFixtures / book));
  inputs.emplace_back("stored rules.xlsx", read_bytes(stored));
  for (const auto& [name, original] : inputs) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(original.empty());
    const std::string extension = std::filesystem::path(name).extension().string().substr(1);
    std::vector<std::string> variants;
    for (const std::size_t length : {std::size_t{0}, std::size_t{7}, std::size_t{100},
                                     std::size_t{600}, original.size() / 2, original.size() - 1}) {
      variants.push_back(original.substr(0, std::min(length, original.size())));
    }
    for (std::size_t flip = 0; flip < 40; ++flip) {
      std::string variant = original;
      const std::size_t pos = (flip * 2654435761u + 17) % variant.size();
      variant[pos] = static_cast<char>(variant[pos] ^ (flip % 2 == 0 ? 0xFF : 0x01));
      variants.push_back(std::move(variant));
    }
    for (const std::string& variant : variants) {
      const auto bytes = std::make_shared<const std::string>(variant);
      for (const std::optional<std::string_view> sheet :
           {std::optional<std::string_view>(), std::optional<std::string_view>("Kinds")}) {
        const Result<Table> table = testing::load_book(bytes, extension, sheet, "b");
        if (table) {
          for (const ColumnPtr& column : table->data) {
            EXPECT_EQ(column->cells.size(), table->row_count);
          }
        } else {
          const std::string& message = table.error().message;
          EXPECT_TRUE(message == "Cannot open Excel file: b" ||
                      message == "Sheet not found: Kinds" ||
                      message == "Cannot read sheet: Kinds" ||
                      message == "File too large to load: b" || message == "No sheets in workbook")
              << message;
        }
      }
    }
  }
}

}  // namespace
}  // namespace rend
