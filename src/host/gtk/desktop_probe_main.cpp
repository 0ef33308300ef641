// sorvel-desktop-probe: the desktop application, started exactly as the real one, that a smoke
// test can drive. Once the first page has loaded it prints "READY" and then reads commands, one
// per line, from standard input:
//   eval BODY        runs BODY as an async JavaScript function in the page; prints
//                    "RESULT <json>" or "ERROR <message>"
//   menu ID          delivers a menu event
//   snapshot PATH    writes the web view's picture as PNG; prints "SNAPSHOT PATH"
//   size             prints "SIZE <width> <height>" of the window
//   droptarget       prints "DROPTARGET <window id> <x> <y>": the X window that takes drops and
//                    the middle of the web view in screen coordinates, for a drag from outside
//   menu-again       sets the application's menu once more; prints "ACCELGROUPS <n>", the number
//                    of accelerator groups the window then has
//   flood N          emits the event "flood" N times from another thread, with a window
//                    operation now and then; prints "FLOODING" at once
//   references       prints "REFERENCES <n>": the references held to the view's user content
//                    manager
//   accels           prints "ACCELS" and, for every menu item that shows a key, " <label>=<key>"
//                    (mnemonic marks left out: "Undo=Ctrl+Z")
//   close            closes the window as the menu's quit does; prints "CLOSING"
// Once the window has been destroyed it tries to resize it and prints "AFTER-CLOSE <error>" (or
// "AFTER-CLOSE resized").
#include <cairo.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <thread>

#include "../app.h"
#include "probe.h"

// Last: the X11 headers define macros (None, Status, …) that other headers must not see.
#include <gdk/gdkx.h>

int sorvel_app_main();

namespace {

void reply(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// " Label=Key" for every item of every submenu of the window's menu bar that shows a key. An item's
// label shows the first of its accelerators when that one is marked visible; the keys of the
// others follow in brackets: "Redo=Shift+Ctrl+Z[Ctrl+Y]".
std::string shown_accelerators(GtkWindow* window) {
  std::string out;
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
  GList* children = gtk_container_get_children(GTK_CONTAINER(box));
  for (GList* child = children; child != nullptr; child = child->next) {
    if (!GTK_IS_MENU_BAR(child->data)) continue;
    GList* tops = gtk_container_get_children(GTK_CONTAINER(child->data));
    for (GList* top = tops; top != nullptr; top = top->next) {
      GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top->data));
      if (submenu == nullptr) continue;
      GList* items = gtk_container_get_children(GTK_CONTAINER(submenu));
      for (GList* item = items; item != nullptr; item = item->next) {
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(item->data));
        GList* closures = gtk_widget_list_accel_closures(GTK_WIDGET(item->data));
        std::string keys;
        bool first = true;
        for (GList* closure = closures; closure != nullptr; closure = closure->next) {
          auto* accel = static_cast<GClosure*>(closure->data);
          GtkAccelGroup* group = gtk_accel_group_from_accel_closure(accel);
          GtkAccelKey* key = group == nullptr
                                 ? nullptr
                                 : gtk_accel_group_find(
                                       group,
                                       [](GtkAccelKey*, GClosure* found, gpointer data) {
                                         return static_cast<gboolean>(found == data);
                                       },
                                       accel);
          if (key == nullptr) continue;
          char* name = gtk_accelerator_get_label(key->accel_key, key->accel_mods);
          bool shown = first && (key->accel_flags & GTK_ACCEL_VISIBLE) != 0;
          keys += shown ? std::string(name) : "[" + std::string(name) + "]";
          g_free(name);
          first = false;
        }
        g_list_free(closures);
        if (!keys.empty() && label != nullptr && GTK_IS_LABEL(label)) {
          out += " " + std::string(gtk_label_get_text(GTK_LABEL(label))) + "=" + keys;
        }
      }
      g_list_free(items);
    }
    g_list_free(tops);
  }
  g_list_free(children);
  return out;
}

void run_command(host::gtk::ProbeAccess access, const std::string& line) {
  auto space = line.find(' ');
  std::string verb = line.substr(0, space);
  std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  if (verb == "eval") {
    webkit_web_view_call_async_javascript_function(
        access.view, rest.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer) {
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(view), result, &error);
          if (value == nullptr) {
            reply(std::string("ERROR ") + (error != nullptr ? error->message : "unknown"));
            g_clear_error(&error);
            return;
          }
          char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          reply(std::string("RESULT ") + (json != nullptr ? json : "null"));
          g_free(json);
          g_object_unref(value);
        },
        nullptr);
  } else if (verb == "menu") {
    access.app.handle_menu_event(rest);
    reply("MENU " + rest);
  } else if (verb == "snapshot") {
    auto* path = new std::string(rest);
    webkit_web_view_get_snapshot(
        access.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::string> target(static_cast<std::string*>(data));
          cairo_surface_t* surface =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
          if (surface == nullptr ||
              cairo_surface_write_to_png(surface, target->c_str()) != CAIRO_STATUS_SUCCESS) {
            reply("ERROR snapshot failed");
          } else {
            reply("SNAPSHOT " + *target);
          }
          if (surface != nullptr) cairo_surface_destroy(surface);
        },
        path);
  } else if (verb == "size") {
    int width = 0;
    int height = 0;
    gtk_window_get_size(access.window, &width, &height);
    reply("SIZE " + std::to_string(width) + " " + std::to_string(height));
  } else if (verb == "droptarget") {
    GtkWidget* view = GTK_WIDGET(access.view);
    GtkAllocation area;
    gtk_widget_get_allocation(view, &area);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gtk_widget_get_window(view), &x, &y);
    // A widget without a window of its own is placed inside its parent's window.
    if (!gtk_widget_get_has_window(view)) {
      x += area.x;
      y += area.y;
    }
    Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(access.window)));
    reply("DROPTARGET " + std::to_string(xid) + " " + std::to_string(x + area.width / 2) + " " +
          std::to_string(y + area.height / 2));
  } else if (verb == "menu-again") {
    auto set = access.app.set_menu(access.app.menu());
    if (!set) return reply("ERROR " + set.error());
    reply("ACCELGROUPS " +
          std::to_string(g_slist_length(gtk_accel_groups_from_object(G_OBJECT(access.window)))));
  } else if (verb == "flood") {
    const int count = std::stoi(rest);
    std::thread([&app = access.app, count] {
      for (int idx = 0; idx < count; ++idx) {
        (void)app.emit("flood", idx);
        if (idx % 500 == 0) {
          if (auto window = app.get_window("main")) (void)window->set_position({10, 10});
        }
      }
    }).detach();
    reply("FLOODING");
  } else if (verb == "references") {
    GObject* content = G_OBJECT(webkit_web_view_get_user_content_manager(access.view));
    reply("REFERENCES " + std::to_string(g_atomic_int_get(&content->ref_count)));
  } else if (verb == "accels") {
    reply("ACCELS" + shown_accelerators(access.window));
  } else if (verb == "close") {
    access.app.handle_menu_event("quit");
    reply("CLOSING");
  } else {
    reply("ERROR unknown command " + verb);
  }
}

}  // namespace

// After the window's own destroy handler: a window operation must now fail, not touch the window.
void try_resize_when_destroyed(host::gtk::ProbeAccess access) {
  g_signal_connect_after(
      access.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer app) {
        auto window = static_cast<host::App*>(app)->get_window("main");
        auto resized =
            window ? window->set_size({800, 600}) : host::Result<void>(host::fail("no window"));
        reply(resized ? "AFTER-CLOSE resized" : "AFTER-CLOSE " + resized.error());
      }),
      &access.app);
}

int main() {
  host::gtk::set_probe_hook([](host::gtk::ProbeAccess access) {
    try_resize_when_destroyed(access);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(
        input, GIOCondition(G_IO_IN | G_IO_HUP),
        [](GIOChannel* channel, GIOCondition, gpointer data) -> gboolean {
          auto* probe = static_cast<host::gtk::ProbeAccess*>(data);
          // Several lines may arrive at once: take every buffered one.
          do {
            gchar* text = nullptr;
            gsize length = 0;
            if (g_io_channel_read_line(channel, &text, &length, nullptr, nullptr) !=
                G_IO_STATUS_NORMAL) {
              return G_SOURCE_REMOVE;
            }
            std::string line(text, length);
            g_free(text);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            run_command(*probe, line);
          } while ((g_io_channel_get_buffer_condition(channel) & G_IO_IN) != 0);
          return G_SOURCE_CONTINUE;
        },
        new host::gtk::ProbeAccess(access));
    reply("READY");
  });
  return sorvel_app_main();
}
