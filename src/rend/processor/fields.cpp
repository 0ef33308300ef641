// The readers of request and saved-set members.
#include "processor/fields.h"

namespace rend {
namespace {

// The word that stands for no choice: constant_member treats it as a missing value, and
// read_filter_item uses it when no sort is given.
constexpr std::string_view kNoOperator = "None";

// A missing op means "=", and only the exact text "OR" sets the last field:
// {"column":"a","value":"1"} gives "a", "=", "1", false.
Condition read_condition(const Json& item) {
  return Condition{text_or(item, "column"), text_or(item, "op", "="), text_or(item, "value"),
                   text_or(item, "join") == "OR"};
}

ResultCol read_result_col(const Json& item) {
  return ResultCol{text_or(item, "agg"), text_or(item, "column"), text_or(item, "name")};
}

// Only the exact "DESC" gives true; "desc" or no direction gives false.
OrderBy read_order_by(const Json& item) {
  return OrderBy{text_or(item, "column"), text_or(item, "direction") == "DESC"};
}

// The items of the list at key, each read by `read`; not a list: none.
template <typename T>
std::vector<T> read_items(const Json& object, std::string_view key, T (*read)(const Json&)) {
  std::vector<T> items;
  // An item of the wrong type is not skipped: its reader falls back on the defaults, so the result
  // is as long as the list.
  for (const Json& item : list_member(object, key)) items.push_back(read(item));
  return items;
}

}  // namespace

// The pointer leads into `object` and is valid only as long as that is. A member holding JSON null
// is found, not reported as nullptr.
const Json* find_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// Numbers are not converted: 7 gives nullopt, "7" gives the text.
std::optional<std::string> text_member(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// An empty text that is present is returned as it is; the fallback is for a missing or non-text
// member.
std::string text_or(const Json& object, std::string_view key, std::string_view fallback) {
  std::optional<std::string> text = text_member(object, key);
  return text ? std::move(*text) : std::string(fallback);
}

// The library stores a parsed 3 as unsigned, but not -3, 3.0 or "3", which give nullopt.
std::optional<std::uint64_t> unsigned_member(const Json& object, std::string_view key) {
  const Json* member = find_member(object, key);
  if (member == nullptr || !member->is_number_unsigned()) return std::nullopt;
  return member->get<std::uint64_t>();
}

std::optional<std::string> constant_member(const Json& object, std::string_view key) {
  std::optional<std::string> text = text_member(object, key);
  if (!text || text->empty() || *text == kNoOperator) return std::nullopt;
  return text;
}

// Only a missing member gives the fallback; a null or a value of another type is returned
// unchanged.
Json member_or(const Json& object, std::string_view key, Json fallback) {
  const Json* member = find_member(object, key);
  return member == nullptr ? std::move(fallback) : *member;
}

// Returns a reference, so `object` must outlive its use; the static empty list serves every other
// case.
const Json& list_member(const Json& object, std::string_view key) {
  static const Json kEmptyList = Json::array();
  const Json* member = find_member(object, key);
  return member != nullptr && member->is_array() ? *member : kEmptyList;
}

// Items that aren't texts are dropped, so positions can shift: ["a",7,"b"] gives "a", "b".
std::vector<std::string> string_items(const Json& list) {
  std::vector<std::string> items;
  if (!list.is_array()) return items;
  for (const Json& item : list) {
    if (item.is_string()) items.push_back(item.get<std::string>());
  }
  return items;
}

FilterItem read_filter_item(const Json& item) {
  FilterItem read;
  read.column = text_or(item, "column");
  read.name = text_or(item, "name");
  read.value = text_or(item, "value");
  read.sort = text_or(item, "sort", kNoOperator);
  return read;
}

std::vector<FilterItem> read_filter_items(const Json& items) {
  std::vector<FilterItem> read;
  if (!items.is_array()) return read;
  read.reserve(items.size());
  for (const Json& item : items) read.push_back(read_filter_item(item));
  return read;
}

// Terms that aren't an object give empty fields, since each reader used here accepts any JSON
// value.
FilterTerms read_filter_terms(const Json& terms) {
  FilterTerms read;
  read.from_col = text_or(terms, "from_col");
  read.filter_name = text_or(terms, "filter_name");
  read.filter_value = text_or(terms, "filter_value");
  read.true_value = text_or(terms, "true_value");
  read.false_value = text_or(terms, "false_value");
  read.populate_cols = string_items(list_member(terms, "populate_cols"));
  read.col_seperator = text_or(terms, "col_seperator");
  return read;
}

// Each list is read on its own, so one of the wrong type comes out empty without affecting the
// others.
GroupSettings read_group_settings(const Json& object) {
  GroupSettings settings;
  if (!object.is_object()) return settings;
  settings.group_by = string_items(list_member(object, "group_by"));
  settings.result_cols = read_items(object, "result_cols", read_result_col);
  settings.conditions = read_items(object, "conditions", read_condition);
  settings.having = read_items(object, "having", read_condition);
  settings.order_by = read_items(object, "order_by", read_order_by);
  settings.pivot_columns = string_items(list_member(object, "pivot_columns"));
  return settings;
}

}  // namespace rend
