#include "drop.h"

#include <cstring>

#include "../app.h"
#include "../drop.h"

namespace host::gtk {
namespace {

constexpr const char* kUriListTarget = "text/uri-list";

}  // namespace

FileDrops::~FileDrops() { reset(nullptr); }

// Files dragged over the view: the view asks for the drag's data while the drag moves over it
// (once per target it understands: text/uri-list, text/plain, text/html, …). The paths of the
// uri-list are noted with the drag they belong to and sent to the page as the drag-and-drop event
// when that drag is dropped. The view still handles the drop itself; the window's navigation
// policy keeps it from leaving the app's pages.
void FileDrops::watch(GtkWidget* view) {
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), this);
}

void FileDrops::on_drag_data(GtkWidget*, GdkDragContext* context, gint, gint,
                             GtkSelectionData* data, guint, guint, gpointer self) {
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
  bool uri_list = target != nullptr && std::strcmp(target, kUriListTarget) == 0;
  g_free(target);
  const guchar* bytes = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  if (!uri_list || bytes == nullptr || length <= 0) return;
  static_cast<FileDrops*>(self)->note(
      context, paths_from_uri_list(std::string_view(reinterpret_cast<const char*>(bytes),
                                                    static_cast<std::size_t>(length))));
}

gboolean FileDrops::on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint,
                                 gpointer self) {
  auto* drops = static_cast<FileDrops*>(self);
  std::vector<std::string> paths = drops->take(context);
  if (!paths.empty()) {
    Json payload = {{"paths", std::move(paths)}, {"position", {{"x", x}, {"y", y}}}};
    (void)drops->app_.emit(kDragDropEvent, payload);
  }
  return FALSE;
}

void FileDrops::note(GdkDragContext* drag, std::vector<std::string> paths) {
  reset(drag);
  paths_ = std::move(paths);
}

std::vector<std::string> FileDrops::take(GdkDragContext* drag) {
  std::vector<std::string> paths = drag == drag_ ? std::move(paths_) : std::vector<std::string>();
  reset(nullptr);
  return paths;
}

void FileDrops::reset(GdkDragContext* drag) {
  if (drag != nullptr) g_object_ref(drag);
  if (drag_ != nullptr) g_object_unref(drag_);
  drag_ = drag;
  paths_.clear();
}

}  // namespace host::gtk
