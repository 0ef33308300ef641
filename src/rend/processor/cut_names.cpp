// Cut column names in requests, restored to the whole names they stand for.
#include "processor/cut_names.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/json_text.h"

namespace rend {
namespace {

// Whether `text` can be a cut form at all: the kept part (at most three bytes short of the limit,
// when the limit split a code point) followed by the mark.
bool may_be_cut(std::string_view text) {
  const std::size_t mark = kReplyTextCut.mark.size();
  return text.size() + 3 >= kReplyTextCut.bytes + mark &&
         text.size() <= kReplyTextCut.bytes + mark && text.ends_with(kReplyTextCut.mark);
}

}  // namespace

void restore_cut_names(const MasterState& state, Json& request) {
  const std::vector<std::string>* tables[] = {&state.working_table.columns,
                                              &state.current_table.columns};
  // The cut form of every name that replies cut -> the first column it stands for.
  std::unordered_map<std::string, const std::string*> whole;
  for (const auto* names : tables) {
    for (const std::string& name : *names) {
      if (name.size() > kReplyTextCut.bytes) whole.try_emplace(reply_text(name), &name);
    }
  }
  if (whole.empty()) return;
  // Only names of a cut form's length can equal one (a huge name is never hashed).
  std::unordered_set<std::string_view> exact;
  for (const auto* names : tables) {
    for (const std::string& name : *names) {
      if (may_be_cut(name)) exact.insert(name);
    }
  }

  std::vector<Json*> pending = {&request};
  while (!pending.empty()) {
    Json* value = pending.back();
    pending.pop_back();
    if (value->is_structured()) {
      for (Json& item : *value) pending.push_back(&item);
      continue;
    }
    if (!value->is_string()) continue;
    const std::string& text = value->get_ref<const std::string&>();
    if (!may_be_cut(text) || exact.contains(text)) continue;
    if (const auto found = whole.find(text); found != whole.end()) *value = *found->second;
  }
}

}  // namespace rend
