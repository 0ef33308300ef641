#include "drop.h"

#include <gtest/gtest.h>

#include "fake_runtime.h"

namespace host {
namespace {

struct UriListCase {
  const char* uri_list;
  std::vector<std::string> paths;
};

class DroppedUris : public ::testing::TestWithParam<UriListCase> {};

TEST_P(DroppedUris, GiveTheLocalPathsOnly) {
  EXPECT_EQ(paths_from_uri_list(GetParam().uri_list), GetParam().paths);
}

INSTANTIATE_TEST_SUITE_P(
    UriLists, DroppedUris,
    ::testing::Values(
        UriListCase{"file:///home/u/data.csv\r\n", {"/home/u/data.csv"}},
        // Several files, CR LF or LF, the last line with no line end.
        UriListCase{"file:///a.csv\r\nfile:///b.tsv\nfile:///c.xlsx",
                    {"/a.csv", "/b.tsv", "/c.xlsx"}},
        // Percent-decoded, UTF-8 kept as bytes; "%25" is a literal "%".
        UriListCase{"file:///d/my%20data%2520%C3%BC.csv\r\n", {"/d/my data%20\xC3\xBC.csv"}},
        UriListCase{"file://localhost/d/x.csv\r\nFILE:///d/y.csv\r\n", {"/d/x.csv", "/d/y.csv"}},
        // Comments, blank lines, web addresses, other hosts and bad escapes are skipped.
        UriListCase{"# dragged from a browser\r\n\r\nhttps://example.com/a.csv\r\n"
                    "file://server/share/a.csv\r\nfile:///bad%2.csv\r\nfile:///nul%00.csv\r\n"
                    "file:relative.csv\r\nfile:///ok.csv\r\n",
                    {"/ok.csv"}},
        UriListCase{"", {}}),
    [](const auto& info) { return testing::case_name(info.index, ""); });

}  // namespace
}  // namespace host
