// The request entry: parse, dispatch on the first dispatch key present, write the reply. Also the
// two handlers that create and drop the master state.
#include "processor/entry.h"

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "core/json_text.h"
#include "core/memory_tuning.h"
#include "load/loader.h"
#include "processor/cut_names.h"
#include "processor/handlers.h"
#include "processor/preview.h"

namespace rend {

namespace {

constexpr std::string_view kParseErrorPrefix = "JSON parse error: ";
constexpr std::string_view kEncodeErrorPrefix = "JSON encode failed: ";
constexpr std::string_view kMasterFileNotText = "master_file must be a string";
constexpr std::string_view kMasterReset = "Master file reset";
constexpr std::string_view kOutOfMemory = "Not enough memory to ";
// Requests nest a few levels at most; deeper text is refused before it can exhaust the stack
// of anything that walks the value.
constexpr std::size_t kMaxRequestDepth = 256;

struct TooDeep : std::exception {
  const char* what() const noexcept override { return "request nested too deeply"; }
};

// Builds the request value as Json::parse does (a repeated key keeps its first place and its last
// value), in time linear in the text: the library's own builder finds a key by a linear search of
// its object, and with a parser callback searches the parent after every nested object, both
// quadratic for an object with many members. Also counts open lists and objects on the way.
class RequestBuilder {
 public:
  explicit RequestBuilder(Json& root) : root_(root) {}

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return add(Json(value)); }
  bool string(Json::string_t& value) { return add(Json(value)); }
  bool binary(Json::binary_t& value) { return add(Json(Json::binary(value))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(Json::string_t& name) {
    Frame& frame = stack_.back();
    // The vector under the ordered map: members are found and appended without its linear search.
    auto& members = static_cast<std::vector<Json::object_t::value_type>&>(
        frame.value->get_ref<Json::object_t&>());
    if (members.size() == kIndexFrom && frame.index.empty()) {
      for (std::size_t idx = 0; idx < members.size(); ++idx) {
        frame.index.emplace(members[idx].first, idx);  // a repeated key keeps its first place
      }
    }
    std::size_t found = members.size();
    if (!frame.index.empty()) {
      if (const auto it = frame.index.find(name); it != frame.index.end()) found = it->second;
    } else {
      for (std::size_t idx = 0; idx < members.size() && found == members.size(); ++idx) {
        if (members[idx].first == name) found = idx;
      }
    }
    if (found == members.size()) {
      members.emplace_back(name, nullptr);
      if (!frame.index.empty()) frame.index.emplace(name, found);
    }
    member_ = &members[found].second;
    return true;
  }
  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    throw error;
  }

 private:
  // Objects with this many members get a hash index of their keys.
  static constexpr std::size_t kIndexFrom = 16;

  struct Frame {
    Json* value;
    std::unordered_map<std::string, std::size_t> index;
  };

  // Where a new value goes: the root, the end of the open list, or the open object's member.
  Json* place(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back().value;
    if (parent.is_array()) {
      auto& items = parent.get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    *member_ = std::move(value);
    return member_;
  }
  bool add(Json value) {
    place(std::move(value));
    return true;
  }
  // A parent never grows while a child is open, so the pointers on the stack stay valid.
  bool open(Json value) {
    if (stack_.size() >= kMaxRequestDepth) throw TooDeep();
    stack_.push_back(Frame{place(std::move(value)), {}});
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Frame> stack_;
  Json* member_ = nullptr;
};

std::string error_text(std::string_view prefix, std::string_view message) {
  std::string text = R"({"status":"500","message":)";
  append_json_reply_string(text, std::string(prefix) + std::string(message));
  text += '}';
  return text;
}

}  // namespace

std::string out_of_memory_text(const Json& request) {
  std::string message(kOutOfMemory);
  if (!request.is_object()) return message + "read the request";
  for (const DispatchEntry& entry : dispatch_table()) {
    if (!request.contains(entry.key)) continue;
    message += entry.doing;
    if (entry.file_member.empty()) return message;
    const auto file = request.find(entry.file_member);
    if (file != request.end() && file->is_string()) {
      const std::string& path = file->get_ref<const std::string&>();
      message += ' ';
      message += path.substr(path.find_last_of('/') + 1);
    }
    return message;
  }
  return message + "answer the request";
}

Reply::Reply(std::string_view status) {
  std::string value;
  append_json_string(value, status);
  fields_.emplace_back("status", std::move(value));
}

Reply Reply::error(std::string_view message) {
  Reply reply("500");
  reply.error_ = true;
  reply.message_ = std::string(message);
  reply.add_message(message);
  return reply;
}

Reply& Reply::add(std::string_view key, const Json& value) {
  std::string text;
  append_json_value(text, value);
  return add_raw(key, std::move(text));
}

Reply& Reply::add_text(std::string_view key, std::string_view value) {
  std::string text;
  append_json_string(text, value);
  return add_raw(key, std::move(text));
}

Reply& Reply::add_reply_text(std::string_view key, std::string_view value) {
  std::string text;
  append_json_reply_string(text, value);
  return add_raw(key, std::move(text));
}

Reply& Reply::add_message(std::string_view message) { return add_reply_text("message", message); }

Reply& Reply::add_reply_strings(std::string_view key, std::span<const std::string> values) {
  std::string text;
  append_json_reply_strings(text, values);
  return add_raw(key, std::move(text));
}

Reply& Reply::add_strings(std::string_view key, const std::vector<std::string>& values) {
  std::string text;
  append_json_strings(text, values);
  return add_raw(key, std::move(text));
}

Reply& Reply::add_raw(std::string_view key, std::string json_text) {
  for (auto& field : fields_) {
    if (field.first == key) {  // a key set twice keeps its first position
      field.second = std::move(json_text);
      return *this;
    }
  }
  fields_.emplace_back(std::string(key), std::move(json_text));
  return *this;
}

std::string Reply::text() const {
  std::size_t size = 2;
  for (const auto& [key, value] : fields_) size += key.size() + value.size() + 4;
  std::string out;
  out.reserve(size);
  out += '{';
  for (std::size_t idx = 0; idx < fields_.size(); ++idx) {
    if (idx != 0) out += ',';
    append_json_string(out, fields_[idx].first);
    out += ':';
    out += fields_[idx].second;
  }
  out += '}';
  return out;
}

Reply error_reply(std::string_view message) { return Reply::error(message); }

Json stats_pair(std::uint64_t rows, std::uint64_t columns) { return Json::array({rows, columns}); }

Reply& add_table_preview(Reply& reply, const Table& table) {
  reply.add("stats", stats_pair(table.row_count, table.column_count()));
  reply.add_raw("data_preview", table_preview(table));
  return reply;
}

Reply& add_column_names(Reply& reply, std::string_view key, std::span<const std::string> names) {
  std::string text;
  append_json_reply_strings(text, names.first(std::min(names.size(), kReplyColumnNames)));
  reply.add_raw(key, std::move(text));
  if (names.size() > kReplyColumnNames) reply.add("column_count", names.size());
  return reply;
}

Reply& add_table_summary(Reply& reply, const Table& table) {
  add_column_names(reply, "columns", table.columns);
  return add_table_preview(reply, table);
}

Reply dispatch_request(std::optional<MasterState>& state, const Json& request) {
  if (!request.is_object()) return error_reply(kExpectedObject);
  for (const DispatchEntry& entry : dispatch_table()) {
    if (!request.contains(entry.key)) continue;
    if (!state && !entry.without_file.empty()) return error_reply(entry.without_file);
    return entry.handler(state, request);
  }
  return error_reply(kUnknownAction);
}

Json parse_request(std::string_view text) {
  Json request;
  RequestBuilder builder(request);
  Json::sax_parse(text.begin(), text.end(), &builder);
  return request;
}

std::string handle_request(std::optional<MasterState>& state, std::string_view text) {
  Json request;
  try {
    request = parse_request(text);
  } catch (const std::bad_alloc&) {
    return error_text("", std::string(kOutOfMemory) + "read the request");
  } catch (const std::exception& error) {
    return error_text(kParseErrorPrefix, error.what());
  }
  try {
    if (state) restore_cut_names(*state, request);
    return dispatch_request(state, request).text();
  } catch (const std::bad_alloc&) {
    // The handlers change the state only once their reply is made, so it is as it was.
    release_free_memory();
    return error_text("", out_of_memory_text(request));
  } catch (const std::length_error&) {  // a size beyond what any container can hold
    return error_text("", out_of_memory_text(request));
  } catch (const std::exception& error) {
    return error_text("", error.what());
  } catch (...) {
    return error_text(kEncodeErrorPrefix, "unknown failure");
  }
}

Reply handle_master_file(std::optional<MasterState>& state, const Json& request) {
  const Json& path_value = request["master_file"];
  if (!path_value.is_string()) return error_reply(kMasterFileNotText);
  const std::string& path = path_value.get_ref<const std::string&>();
  std::optional<std::string> sheet;
  if (const auto it = request.find("sheet_name"); it != request.end() && it->is_string()) {
    sheet = it->get<std::string>();
  }
  auto loaded = load_table(path, sheet ? std::optional<std::string_view>(*sheet) : std::nullopt);
  if (!loaded) return error_reply(loaded.error().message);

  std::string active_sheet;
  if (sheet) {
    active_sheet = *sheet;
  } else if (!loaded->sheet_names.empty()) {
    active_sheet = loaded->sheet_names.front();
  }
  // The new state and its reply are made aside: should either fail, the loaded file stays.
  MasterState next = new_master_state(std::move(loaded->table));
  next.data_path = path;
  Reply reply = Reply::ok();
  add_table_summary(reply, next.current_table);
  reply.add_strings("sheet_names", loaded->sheet_names);
  reply.add_text("active_sheet", active_sheet);
  state = std::move(next);
  return reply;
}

Reply handle_reset_master(std::optional<MasterState>& state, const Json&) {
  state.reset();
  release_free_memory();
  return Reply::ok().add_message(kMasterReset);
}

}  // namespace rend
