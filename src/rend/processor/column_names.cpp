// get_column_names: a run of the working table's column names, all of them or those that contain
// a search text, for a page that holds only the names it draws.
#include <algorithm>

#include "core/cell_text.h"
#include "core/json_text.h"
#include "processor/fields.h"
#include "processor/handlers.h"

namespace rend {
namespace {

constexpr std::string_view kOffsetNotWhole = "offset must be a whole number of 0 or more";
constexpr std::string_view kLimitNotWhole = "limit must be a whole number of 0 or more";
constexpr std::string_view kSearchNotText = "search must be a string";
// The most names one reply holds; a larger limit gives this many.
constexpr std::uint64_t kMaxNamesPerReply = 100'000;

// The member as an unsigned integer: `fallback` when absent, nothing when of another kind.
std::optional<std::uint64_t> whole_member(const Json& request, std::string_view key,
                                          std::uint64_t fallback) {
  const Json* value = find_member(request, key);
  if (value == nullptr) return fallback;
  return unsigned_member(request, key);
}

// The indices of the names that contain `needle` (already trimmed and lower-cased), in order.
std::vector<std::size_t> matching_names(std::span<const std::string> names,
                                        std::string_view needle) {
  std::vector<std::size_t> found;
  std::string lower;
  for (std::size_t idx = 0; idx < names.size(); ++idx) {
    lower.clear();
    append_lower(lower, names[idx]);
    if (lower.find(needle) != std::string::npos) found.push_back(idx);
  }
  return found;
}

}  // namespace

// Names [offset, offset + limit) of the working table's columns, or of those whose lower-cased
// name contains the trimmed, lower-cased "search" text (a blank search matches every name), as
// the page's own column search compares. "start" is where the run begins (the offset, at most the
// count) and "total" how many names there are to page through.
Reply handle_get_column_names(std::optional<MasterState>& state, const Json& request) {
  const auto offset = whole_member(request, "offset", 0);
  if (!offset) return error_reply(kOffsetNotWhole);
  const auto limit = whole_member(request, "limit", kReplyColumnNames);
  if (!limit) return error_reply(kLimitNotWhole);
  const Json* search = find_member(request, "search");
  if (search != nullptr && !search->is_string()) return error_reply(kSearchNotText);

  const std::span<const std::string> names = state->working_table.columns;
  const std::string needle = search == nullptr
                                 ? std::string()
                                 : to_lower(trim_unicode(search->get_ref<const std::string&>()));
  std::vector<std::size_t> found;
  const bool every_name = needle.empty();
  if (!every_name) found = matching_names(names, needle);
  const std::size_t total = every_name ? names.size() : found.size();
  const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(*offset, total));
  const std::size_t count = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::min(*limit, kMaxNamesPerReply), total - start));

  std::string text = "[";
  for (std::size_t idx = start; idx < start + count; ++idx) {
    if (idx != start) text += ',';
    append_json_reply_string(text, names[every_name ? idx : found[idx]]);
  }
  text += ']';
  Reply reply = Reply::ok();
  reply.add_raw("names", std::move(text));
  reply.add("start", start);
  reply.add("total", total);
  return reply;
}

}  // namespace rend
