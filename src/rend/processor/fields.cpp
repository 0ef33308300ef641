// List utilities shared by the request handlers: text items of a JSON list, comma-separated values.
#include "processor/entry.h"

namespace rend {

std::vector<std::string> string_items(const Json& list) {
  std::vector<std::string> items;
  if (!list.is_array()) return items;
  for (const Json& item : list) {
    if (item.is_string()) items.push_back(item.get<std::string>());
  }
  return items;
}

std::vector<std::string> split_list(std::string_view text, char separator) {
  std::vector<std::string> items;
  while (true) {
    const std::size_t cut = text.find(separator);
    items.emplace_back(trim_unicode(text.substr(0, cut)));
    if (cut == std::string_view::npos) return items;
    text.remove_prefix(cut + 1);
  }
}

}  // namespace rend
