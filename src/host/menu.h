#pragma once
// The application menu, independent of the platform that draws it: submenus of text items (with
// an id delivered to the menu-event listener), separators and predefined items whose text and
// action are the platform's (the edit items act on the focused page; Quit ends the application).
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace host {

enum class PredefinedItem { kUndo, kRedo, kCut, kCopy, kPaste, kSelectAll, kQuit };

struct MenuItem {
  enum class Kind { kText, kSeparator, kPredefined };
  Kind kind = Kind::kText;
  std::string id;    // text items only
  std::string text;  // text items only
  PredefinedItem predefined = PredefinedItem::kUndo;
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

// Builds one submenu. Mistakes (an empty title, a text item without id or text) are collected
// and reported by build(), so a chain of appends needs one check.
class SubmenuBuilder {
 public:
  explicit SubmenuBuilder(std::string title);
  SubmenuBuilder& text(std::string id, std::string text);
  SubmenuBuilder& separator();
  SubmenuBuilder& predefined(PredefinedItem item);
  Result<Submenu> build() const;

 private:
  Submenu submenu_;
  std::string error_;
};

struct Menu {
  std::vector<Submenu> submenus;
  // Fails when two text items share an id (their events could not be told apart).
  static Result<Menu> with_items(std::vector<Submenu> submenus);
};

}  // namespace host
