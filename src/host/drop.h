#pragma once
// Files dropped on a window arrive as a text/uri-list: one URI per line, lines ending in CR LF,
// lines starting with "#" are comments. The page gets the local paths only.
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The local file paths of a uri-list, in order, percent-decoded. Only "file:" URIs of this machine
// count ("file:///a%20b.csv" and "file://localhost/a%20b.csv" give "/a b.csv"); other schemes,
// other hosts and malformed entries are skipped.
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

// The drag-and-drop event the page receives, with {paths, position: {x, y}}.
inline constexpr std::string_view kDragDropEvent = "sorvel://drag-drop";

}  // namespace host
