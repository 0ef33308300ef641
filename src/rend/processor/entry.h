#pragma once
// The back end's one entry: a request text in, a reply text out, with the master state between
// requests. The handlers of the dispatch keys are listed in handlers.h.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/table.h"
#include "processor/json_value.h"
#include "processor/master_state.h"

namespace rend {

inline constexpr std::string_view kNoMasterFile = "No master file loaded";
inline constexpr std::string_view kNoFileLoaded = "No file loaded";
inline constexpr std::string_view kUnknownAction = "Unknown action";
inline constexpr std::string_view kExpectedObject = "Expected JSON object";
// Replies name at most this many columns of a table (the first ones, followed by
// "column_count"); the page fetches the names beyond them with get_column_names as it needs them,
// which gives this many when asked for no number.
inline constexpr std::size_t kReplyColumnNames = 1000;

// A reply under construction: "status" first, then the keys in the order they are added. Values
// are kept as compact JSON text so that large previews are written once, by our own writer.
class Reply {
 public:
  static Reply ok() { return Reply("ok"); }
  static Reply error(std::string_view message);
  Reply& add(std::string_view key, const Json& value);
  Reply& add_text(std::string_view key, std::string_view value);
  Reply& add_raw(std::string_view key, std::string json_text);
  Reply& add_strings(std::string_view key, const std::vector<std::string>& values);
  // Texts the page draws (column names, messages), cut as `reply_text` cuts them.
  Reply& add_reply_text(std::string_view key, std::string_view value);
  Reply& add_reply_strings(std::string_view key, std::span<const std::string> values);
  // "message", cut like every text the page draws; the error's own text stays whole in message().
  Reply& add_message(std::string_view message);
  bool is_error() const { return error_; }
  // The message of an error reply ("" otherwise).
  const std::string& message() const { return message_; }
  std::string text() const;

 private:
  explicit Reply(std::string_view status);
  std::vector<std::pair<std::string, std::string>> fields_;
  bool error_ = false;
  std::string message_;
};

using Handler = Reply (*)(std::optional<MasterState>& state, const Json& request);

struct DispatchEntry {
  std::string_view key;
  Handler handler;
  // The reply when the request comes without a loaded file (kNoMasterFile or kNoFileLoaded); empty
  // for requests that need none. The handler is then called only with a master state.
  std::string_view without_file;
  // What the request does, for the reply when memory runs out: "Not enough memory to <doing>",
  // followed by the file name the member `file_member` gives, when there is one.
  std::string_view doing;
  std::string_view file_member = {};
};
// The dispatch keys that have handlers, in the order they are tested.
std::span<const DispatchEntry> dispatch_table();

std::string handle_request(std::optional<MasterState>& state, std::string_view text);
// The request text as Json::parse reads it, in linear time; throws what Json::parse throws, and
// std::exception for lists and objects nested more than 256 deep.
Json parse_request(std::string_view text);
Reply dispatch_request(std::optional<MasterState>& state, const Json& request);
// The reply message when memory ran out while answering the request: "Not enough memory to load
// data.csv", say (what its dispatch entry does).
std::string out_of_memory_text(const Json& request);
Reply error_reply(std::string_view message);
Json stats_pair(std::uint64_t rows, std::uint64_t columns);
// "stats" and "data_preview" of a table, in that order (the common reply tail).
Reply& add_table_preview(Reply& reply, const Table& table);
// "columns", then the same tail.
Reply& add_table_summary(Reply& reply, const Table& table);
// The column names at `key`: all of them when there are at most kReplyColumnNames; else the
// first kReplyColumnNames, followed by "column_count" with how many there are.
Reply& add_column_names(Reply& reply, std::string_view key, std::span<const std::string> names);

}  // namespace rend
