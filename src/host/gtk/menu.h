#pragma once
// The window's native menu bar, drawn from the platform-neutral menu.
#include <gtk/gtk.h>

#include <string>

#include "../menu.h"

namespace host::gtk {

// What the items of a menu bar act on. Called on the main thread.
class MenuTarget {
 public:
  virtual ~MenuTarget() = default;
  // A text item was chosen.
  virtual void menu_item_chosen(const std::string& id) = 0;
  // A predefined edit item was chosen: `command` is the web view's editing command.
  virtual void editing_command(const char* command) = 0;
  // The predefined Quit was chosen.
  virtual void quit() = 0;
};

// A new menu bar for `menu`; its items act on `target`, which must outlive it. The predefined items
// get their keys in `accelerators`: Ctrl+Z, Ctrl+Shift+Z (and Ctrl+Y), Ctrl+X, Ctrl+C, Ctrl+V,
// Ctrl+A and Ctrl+Q.
GtkWidget* build_menu_bar(const Menu& menu, GtkAccelGroup* accelerators, MenuTarget& target);

}  // namespace host::gtk
