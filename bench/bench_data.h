#pragma once
// The data every benchmark and every peer works on: a deterministic csv of N rows by ten columns,
// written once to the data folder and reused by later runs.
//
// Columns, in order (about 100 bytes a row):
//   id        integer, the row number from 1
//   quantity  integer 0..999, about 3% blank
//   price     float with two decimals (0.01..9999.99)
//   ratio     signed float with up to six decimals, about 3% blank
//   code      short text "AB-1234"
//   name      short text, two words from a small list
//   comment   text: mostly a few words; about 15% long (80-160 characters); about 3% quoted with
//             commas inside; about 0.5% quoted with a line break and a doubled quote; 3% blank
//   created   date "%Y-%m-%d"
//   shipped   date "%d.%m.%Y", about 3% blank
//   city      one of 20 city names (few distinct values, for grouping)
// The same row count always gives the same bytes.
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>

namespace bench {

inline constexpr std::size_t kDefaultRows = 1'000'000;

// The row count of this run: BENCH_ROWS from the environment, else kDefaultRows.
std::size_t bench_rows();
// The folder that holds generated data: BENCH_DATA_DIR from the environment, else bench/data in
// the source tree.
std::filesystem::path bench_data_dir();
// Writes the csv of `rows` rows (header line first, LF line ends) to `out`.
void write_mixed_csv(std::ostream& out, std::size_t rows);
// The path of the csv of `rows` rows in the data folder, generated first when it is not there
// yet (through a temporary file and a rename, so an interrupted run leaves no partial file).
std::filesystem::path mixed_csv(std::size_t rows);

}  // namespace bench
