#pragma once
// What the writers' tests share: tables written as JSON rows, the bytes and names of the files a
// save leaves, and a written workbook read back by an independent reader (openpyxl).
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/test_folder.h"
#include "core/test_tables.h"

namespace rend::testing {

class WriteTest : public TempFolderTest {
 protected:
  // A table from column names and rows written as JSON: strings become text cells, numbers keep
  // their form (unsigned, signed or float), objects and lists become their compact JSON text.
  static Table rows_table(std::vector<std::string> names, const Json& rows) {
    return table_from_rows(names, rows);
  }

  // One column of `count` cells, all null except the last, which is `last`.
  static Table tall_column(std::size_t count, CellValue last) {
    ColumnBuilder builder(count);
    for (std::size_t row_idx = 0; row_idx + 1 < count; ++row_idx) builder.push(CellValue::null());
    builder.push(last);
    Table table;
    table.row_count = count;
    table.add_column("c", builder.finish());
    return table;
  }

  static std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // The names in the folder, sorted.
  static std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The workbook read back by openpyxl: {"sheets": [names], "rows": [[cell...]...]} with every
  // cell as {"t": python type name, "v": value}; floats keep their exact value.
  Json read_workbook(const std::filesystem::path& path) {
    return Json::parse(run_python(R"(import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows = [[{"t": type(c).__name__, "v": c} for c in row]
        for row in sheet.iter_rows(values_only=True)]
print(json.dumps({"sheets": book.sheetnames, "rows": rows}))
)",
                                  path));
  }

  // The worksheet part as stored in the package.
  std::string sheet_xml(const std::filesystem::path& path) {
    return run_python(
        "import sys, zipfile\n"
        "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read("
        "'xl/worksheets/sheet1.xml').decode())\n",
        path);
  }

  std::string run_python(const std::string& program, const std::filesystem::path& argument) {
    const std::filesystem::path script = dir_ / "read.py";
    std::ofstream(script) << program;
    const std::string command = "/usr/bin/python3 " + script.string() + " " + argument.string();
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::size_t count = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
    EXPECT_EQ(pclose(pipe), 0) << output;
    std::filesystem::remove(script);
    return output;
  }
};

}  // namespace rend::testing
