// A request value written back as compact JSON text by our own writer.
#include "processor/json_value.h"

#include <vector>

#include "core/json_text.h"

namespace rend {

void append_json_value(std::string& out, const Json& value) {
  // Iterative over containers so that deep values cannot exhaust the stack.
  struct Frame {
    // Points into the caller's value without copying it, so that value must stay unchanged until
    // the call returns.
    const Json* container;
    Json::const_iterator next;
    bool first;
  };
  std::vector<Frame> stack;
  // Writes a scalar completely, but for a container only the opening bracket, leaving its items to
  // the loop below. For [1,[2]] the outer frame writes 1, the inner list is pushed and finished
  // first, then the outer frame resumes and closes.
  const auto write_scalar_or_open = [&](const Json& item) {
    switch (item.type()) {
      case Json::value_t::object:
        out += '{';
        stack.push_back({&item, item.cbegin(), true});
        return;
      case Json::value_t::array:
        out += '[';
        stack.push_back({&item, item.cbegin(), true});
        return;
      case Json::value_t::string:
        append_json_string(out, item.get_ref<const std::string&>());
        return;
      case Json::value_t::boolean:
        out += item.get<bool>() ? "true" : "false";
        return;
      case Json::value_t::number_unsigned:
        append_json_uint(out, item.get<std::uint64_t>());
        return;
      case Json::value_t::number_integer:
        append_json_int(out, item.get<std::int64_t>());
        return;
      case Json::value_t::number_float:
        append_json_double(out, item.get<double>());
        return;
      default:
        out += "null";
        return;
    }
  };
  // A scalar at the top pushes no frame, so the loop is skipped and the text is already complete.
  write_scalar_or_open(value);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.container->cend()) {
      out += frame.container->is_object() ? '}' : ']';
      stack.pop_back();
      continue;
    }
    if (!frame.first) out += ',';
    frame.first = false;
    // The frame must be advanced before the item is written, because a push can move the frames;
    // the copied iterator stays valid as it refers to the JSON value.
    const auto item = frame.next++;
    if (frame.container->is_object()) {
      append_json_string(out, item.key());
      out += ':';
    }
    write_scalar_or_open(*item);  // may push, invalidating `frame`
  }
}

}  // namespace rend
