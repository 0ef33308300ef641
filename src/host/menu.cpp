/*
 * Builds a menu in two stages: SubmenuBuilder appends items through chained calls, and build()
 * returns a copy of the submenu or the first mistake. Menu::with_items then joins finished
 * submenus once their text items prove to have distinct ids.
 */
#include "menu.h"

#include <set>

namespace host {

SubmenuBuilder::SubmenuBuilder(std::string title) {
  if (title.empty()) error_ = "A submenu needs a title";
  submenu_.title = std::move(title);
}

SubmenuBuilder& SubmenuBuilder::text(std::string id, std::string text) {
  // Only the first mistake is kept. The item is appended even so, but build() returns no submenu
  // once error_ is set.
  if (error_.empty() && (id.empty() || text.empty())) {
    error_ = "A menu item of \"" + submenu_.title + "\" needs an id and a text";
  }
  submenu_.items.push_back({MenuItem::Kind::kText, std::move(id), std::move(text), {}});
  return *this;
}

SubmenuBuilder& SubmenuBuilder::separator() {
  submenu_.items.push_back({MenuItem::Kind::kSeparator, {}, {}, {}});
  return *this;
}

SubmenuBuilder& SubmenuBuilder::predefined(PredefinedItem item) {
  submenu_.items.push_back({MenuItem::Kind::kPredefined, {}, {}, item});
  return *this;
}

Result<Submenu> SubmenuBuilder::build() const {
  if (!error_.empty()) return fail(error_);
  return submenu_;
}

Result<Menu> Menu::with_items(std::vector<Submenu> submenus) {
  std::set<std::string> ids;
  for (const Submenu& submenu : submenus) {
    for (const MenuItem& item : submenu.items) {
      // Separators and predefined items have empty ids, so two of them would clash without the
      // kind test.
      if (item.kind == MenuItem::Kind::kText && !ids.insert(item.id).second) {
        return fail("Two menu items share the id \"" + item.id + "\"");
      }
    }
  }
  return Menu{std::move(submenus)};
}

}  // namespace host
