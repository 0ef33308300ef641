#pragma once
// GTK may only be used on the main thread. These helpers carry work there from any thread.
#include <glib.h>

#include <functional>
#include <future>
#include <memory>

namespace host::gtk {

// Runs `work` on the main thread later; returns at once.
inline void post_to_main(std::function<void()> work) {
  auto* task = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs `work` on the main thread and waits for its result (directly when already there).
template <typename T>
T run_on_main(std::function<T()> work) {
  if (g_main_context_is_owner(g_main_context_default())) return work();
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  post_to_main([promise, work = std::move(work)] { promise->set_value(work()); });
  return future.get();
}

}  // namespace host::gtk
