#pragma once
// Files dropped on the web view from other applications: their local paths reach the pages as
// the drag-and-drop event.
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace host {
class App;
namespace gtk {

class FileDrops {
 public:
  explicit FileDrops(App& app) : app_(app) {}
  ~FileDrops();
  FileDrops(const FileDrops&) = delete;
  FileDrops& operator=(const FileDrops&) = delete;

  // Follows the drags over `view`, which must not outlive this object.
  void watch(GtkWidget* view);

 private:
  static void on_drag_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                           guint, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint,
                               gpointer self);
  void note(GdkDragContext* drag, std::vector<std::string> paths);
  std::vector<std::string> take(GdkDragContext* drag);
  void reset(GdkDragContext* drag);

  App& app_;
  // The dropped paths of the drag in progress. The drag is held by a reference, so that a later
  // drag can never be taken for it.
  GdkDragContext* drag_ = nullptr;
  std::vector<std::string> paths_;
};

}  // namespace gtk
}  // namespace host
