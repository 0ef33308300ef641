#pragma once
// Reading the members of requests and of saved sets (which hold the same keys). Every reader is
// lenient: a member that is absent, or of another kind than the reader wants, reads as the default
// shown, and `object` may be any JSON value (a value that is not an object has no members).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filters/filter_sets.h"
#include "processor/json_value.h"
#include "query/query.h"

namespace rend {

// The member at `key`, or nullptr.
const Json* find_member(const Json& object, std::string_view key);
// The member when it is text; nothing otherwise.
std::optional<std::string> text_member(const Json& object, std::string_view key);
// The member when it is text, else `fallback`.
std::string text_or(const Json& object, std::string_view key, std::string_view fallback = {});
// The member when it is an unsigned JSON integer; nothing otherwise.
std::optional<std::uint64_t> unsigned_member(const Json& object, std::string_view key);
// The member whatever its kind, else `fallback`.
Json member_or(const Json& object, std::string_view key, Json fallback);
// The member when it is a list, else an empty list.
const Json& list_member(const Json& object, std::string_view key);
// The member as the constant of a created column: text that is neither empty nor "None".
std::optional<std::string> constant_member(const Json& object, std::string_view key);
// The text items of a JSON list, in order; other items are skipped. Not a list: empty.
std::vector<std::string> string_items(const Json& list);

// --- filter rows and created columns -----------------------------------------------------------

// "column", "name" and "value" default to "", "sort" to "None".
FilterItem read_filter_item(const Json& item);
// One FilterItem per list item; not a list: none.
std::vector<FilterItem> read_filter_items(const Json& items);
// Every key defaults to empty; "populate_cols" keeps only its text items.
FilterTerms read_filter_terms(const Json& terms);

// --- queries -----------------------------------------------------------------------------------

// Reads the six query keys of a request or a saved group set. Never fails: a key that is absent,
// null or of the wrong kind gives an empty list; list items that are not objects take every
// default; "group_by" and "pivot_columns" keep only their text items.
GroupSettings read_group_settings(const Json& object);

}  // namespace rend
