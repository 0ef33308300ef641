/*
 * Turns the platform-neutral menu into GTK widgets: build_menu_bar walks the submenus and
 * build_item makes one widget for each entry. What an item needs when it is chosen is attached to
 * the widget itself as object data, so the handlers read the target and the id or command back
 * from the item that fired. A click and a key press both arrive as the item's "activate" signal
 * and so take the same path to the MenuTarget.
 */
#include "menu.h"

#include <webkit2/webkit2.h>

namespace host::gtk {
namespace {

// A zero key is tested for `also` alone; `shown` is registered unconditionally, so each row of the
// table has to give it a real key.
struct Accelerator {
  guint key = 0;  // 0: none
  GdkModifierType modifiers = GdkModifierType(0);
};

constexpr auto kCtrl = GDK_CONTROL_MASK;
constexpr auto kCtrlShift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

// The platform's edit items with their usual keys. The keys act through the menu items, so the
// focused text field of the page gets the same editing command as a click on the item; `shown`
// is drawn beside the item, `also` acts without being drawn.
struct Predefined {
  PredefinedItem item;
  const char* label;
  const char* editing_command;  // nullptr for Quit
  Accelerator shown;
  Accelerator also;
};

// Each predefined item that a menu uses needs a row here, since build_item takes its label,
// command and keys from it. The underscore marks the mnemonic letter: "Cu_t" answers to T. Redo
// alone has a second key: Ctrl+Shift+Z is drawn, Ctrl+Y just works.
constexpr Predefined kPredefined[] = {
    {PredefinedItem::kUndo, "_Undo", WEBKIT_EDITING_COMMAND_UNDO, {GDK_KEY_z, kCtrl}, {}},
    {PredefinedItem::kRedo,
     "_Redo",
     WEBKIT_EDITING_COMMAND_REDO,
     {GDK_KEY_z, kCtrlShift},
     {GDK_KEY_y, kCtrl}},
    {PredefinedItem::kCut, "Cu_t", WEBKIT_EDITING_COMMAND_CUT, {GDK_KEY_x, kCtrl}, {}},
    {PredefinedItem::kCopy, "_Copy", WEBKIT_EDITING_COMMAND_COPY, {GDK_KEY_c, kCtrl}, {}},
    {PredefinedItem::kPaste, "_Paste", WEBKIT_EDITING_COMMAND_PASTE, {GDK_KEY_v, kCtrl}, {}},
    {PredefinedItem::kSelectAll,
     "Select _All",
     WEBKIT_EDITING_COMMAND_SELECT_ALL,
     {GDK_KEY_a, kCtrl},
     {}},
    {PredefinedItem::kQuit, "_Quit", nullptr, {GDK_KEY_q, kCtrl}, {}},
};

constexpr const char* kTargetKey = "target";

// Works only for items that build_item gave a target; separators carry none. The pointer is
// borrowed and nothing frees it with the item.
MenuTarget& target_of(GtkMenuItem* item) {
  return *static_cast<MenuTarget*>(g_object_get_data(G_OBJECT(item), kTargetKey));
}

GtkWidget* build_item(const MenuItem& item, GtkAccelGroup* accelerators, MenuTarget& target) {
  switch (item.kind) {
    case MenuItem::Kind::kSeparator:
      return gtk_separator_menu_item_new();
    case MenuItem::Kind::kText: {
      // A plain label, not a mnemonic one: an underscore in the app's text is drawn as it stands.
      GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
      // The item gets its own copy of the id, because it can be chosen long after the Menu it was
      // built from has gone. The destroy notify below deletes the copy with the widget.
      auto* id = new std::string(item.id);
      g_signal_connect_data(
          widget, "activate", G_CALLBACK(+[](GtkMenuItem* source, gpointer) {
            auto* menu_id = static_cast<std::string*>(g_object_get_data(G_OBJECT(source), "id"));
            target_of(source).menu_item_chosen(*menu_id);
          }),
          nullptr, nullptr, GConnectFlags(0));
      g_object_set_data(G_OBJECT(widget), kTargetKey, &target);
      g_object_set_data_full(G_OBJECT(widget), "id", id,
                             [](gpointer data) { delete static_cast<std::string*>(data); });
      return widget;
    }
    case MenuItem::Kind::kPredefined:
      break;
  }
  const Predefined* predefined = nullptr;
  for (const Predefined& candidate : kPredefined) {
    if (candidate.item == item.predefined) predefined = &candidate;
  }
  GtkWidget* widget = gtk_menu_item_new_with_mnemonic(predefined->label);
  g_object_set_data(G_OBJECT(widget), kTargetKey, &target);
  // Stored without a copy or a destroy notify, as the table's strings are literals. For Quit this
  // stores a null, which the handler reads back as "no command" and turns into quit().
  g_object_set_data(G_OBJECT(widget), "command", const_cast<char*>(predefined->editing_command));
  g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* source, gpointer) {
                     auto* command =
                         static_cast<const char*>(g_object_get_data(G_OBJECT(source), "command"));
                     if (command != nullptr) {
                       target_of(source).editing_command(command);
                     } else {
                       target_of(source).quit();
                     }
                   }),
                   nullptr);
  gtk_widget_add_accelerator(widget, "activate", accelerators, predefined->shown.key,
                             predefined->shown.modifiers, GTK_ACCEL_VISIBLE);
  if (predefined->also.key != 0) {
    gtk_widget_add_accelerator(widget, "activate", accelerators, predefined->also.key,
                               predefined->also.modifiers, GtkAccelFlags(0));
  }
  return widget;
}

}  // namespace

// `menu` is only read during the call. The bar is returned without a parent; the caller has to
// pack it and show it.
GtkWidget* build_menu_bar(const Menu& menu, GtkAccelGroup* accelerators, MenuTarget& target) {
  GtkWidget* bar = gtk_menu_bar_new();
  // The window is transparent where nothing paints; the menu bar paints the theme's background.
  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, "menubar { background-color: @theme_bg_color; }", -1,
                                  nullptr);
  // The application priority ranks above the theme's own rules. The style context keeps its own
  // reference to the provider, so ours can be dropped right after.
  gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(style),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(style);
  for (const Submenu& submenu : menu.submenus) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(submenu.title.c_str());
    GtkWidget* items = gtk_menu_new();
    for (const MenuItem& item : submenu.items) {
      gtk_menu_shell_append(GTK_MENU_SHELL(items), build_item(item, accelerators, target));
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

}  // namespace host::gtk
