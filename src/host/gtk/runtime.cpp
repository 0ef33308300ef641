// The desktop runtime: a GTK 3 window with a WebKitGTK view, its menu bar (menu.h) and file drops
// (drop.h). Pages come from the app:// scheme (scheme.h); the page API script is injected into
// every page; invokes arrive through the script message handler "sorvel" and are handed to the
// app's command queues in the order they arrive; page callbacks and events are evaluated in the
// page on the main thread.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "../app.h"
#include "../services/os.h"
#include "drop.h"
#include "main_thread.h"
#include "menu.h"
#include "probe.h"
#include "scheme.h"
#include "window.h"

namespace host {
namespace gtk {
namespace {

constexpr const char* kMessageHandler = "sorvel";

std::function<void(ProbeAccess)>& probe_hook() {
  static std::function<void(ProbeAccess)> hook;
  return hook;
}

std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The window's view and the id of the document it shows, as work carried to the main thread finds
// them there (main thread only). Both are cleared when the window is destroyed, so that work
// queued before that, by any thread, finds no view.
struct Shown {
  WebKitWebView* view = nullptr;
  std::uint64_t page = 0;
};

// The document shown by the window's view; replaced at every navigation.
class GtkPage final : public Page {
 public:
  GtkPage(std::string label, std::shared_ptr<Shown> shown)
      : Page(std::move(label), true), shown_(std::move(shown)) {}

  void run_callback(std::uint64_t callback_id, const Json& payload) override {
    std::string script = "window.__SORVEL__&&window.__SORVEL__.__runCallback(" +
                         std::to_string(callback_id) + "," + dump(payload) + ")";
    post_to_main([shown = shown_, page = id(), script = std::move(script)] {
      if (shown->view == nullptr || shown->page != page) return;  // the document has gone
      webkit_web_view_evaluate_javascript(shown->view, script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    });
  }

 private:
  std::shared_ptr<Shown> shown_;
};

class GtkRuntime final : public Runtime, private MenuTarget {
 public:
  Result<void> start(App& app) override {
    app_ = &app;
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
    const WindowConfig* config = app.context().window("main");
    if (config == nullptr) return fail("the configuration has no window \"main\"");
    assets_ = std::make_unique<EmbeddedAssets>(app.context().assets);
    register_app_scheme(*assets_);
    create_window(*config);
    return {};
  }

  int run() override {
    gtk_main();
    return exit_code_;
  }

  std::shared_ptr<Window> window(std::string_view label) override {
    return handle_ && handle_->label() == label ? handle_ : nullptr;
  }

  Result<void> set_menu(const Menu& menu) override {
    return run_on_main<Result<void>>([this, &menu]() -> Result<void> {
      if (window_ == nullptr) return fail(window_closed_message(handle_->label()));
      if (menu_bar_ != nullptr) gtk_widget_destroy(menu_bar_);
      menu_bar_ = build_menu_bar(menu, accelerators_, *this);
      gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
      gtk_box_reorder_child(GTK_BOX(box_), menu_bar_, 0);
      gtk_widget_show_all(menu_bar_);
      return {};
    });
  }

  void exit(int code) override {
    post_to_main([this, code] {
      exit_code_ = code;
      gtk_main_quit();
    });
  }

  Result<void> restart(const std::string& executable) override {
    return run_on_main<Result<void>>([&]() -> Result<void> {
      std::fflush(nullptr);
      char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
      ::execv(executable.c_str(), argv);
      return fail("Cannot restart " + executable + ": " + std::strerror(errno));
    });
  }

  void pick_file(DialogOptions options, DialogDone done) override {
    post_to_main([this, options = std::move(options), done = std::move(done)] {
      GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
          "Open File", window_, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
      gtk_file_chooser_set_select_multiple(chooser, FALSE);
      if (!options.default_path.empty()) {
        if (g_file_test(options.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
          gtk_file_chooser_set_current_folder(chooser, options.default_path.c_str());
        } else {
          gtk_file_chooser_set_filename(chooser, options.default_path.c_str());
        }
      }
      for (const DialogFilter& filter : options.filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const std::string& extension : filter.extensions) {
          std::string pattern = extension == "*" ? "*" : "*." + extension;
          gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtk_filter);
      }
      std::optional<std::string> chosen;
      if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (char* path = gtk_file_chooser_get_filename(chooser)) {
          chosen = path;
          g_free(path);
        }
      }
      g_object_unref(dialog);
      done(std::move(chosen));
    });
  }

  Result<void> open_uri(const std::string& uri) override {
    return run_on_main<Result<void>>([&]() -> Result<void> {
      GError* error = nullptr;
      if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        return fail("Cannot open " + uri + ": " + message);
      }
      return {};
    });
  }

 private:
  void create_window(const WindowConfig& config) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, std::string(config.title).c_str());
    gtk_window_set_default_size(window_, static_cast<int>(config.width),
                                static_cast<int>(config.height));
    gtk_window_set_resizable(window_, config.resizable);
    gtk_window_set_decorated(window_, config.decorations);
    gtk_window_set_keep_above(window_, config.always_on_top);
    gtk_window_set_skip_taskbar_hint(window_, config.skip_taskbar);
    gtk_window_set_accept_focus(window_, config.focus);
    if (config.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    if (config.x && config.y) {
      gtk_window_move(window_, static_cast<int>(*config.x), static_cast<int>(*config.y));
    }
    set_icon();
    if (config.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
      if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
        gtk_widget_set_visual(GTK_WIDGET(window_), visual);
      }
      gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    }
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkRuntime*>(self)->on_destroy();
                     }),
                     this);
    // One accelerator group for the window; the menu bars come and go (set_menu).
    accelerators_ = gtk_accel_group_new();
    gtk_window_add_accel_group(window_, accelerators_);
    g_object_unref(accelerators_);  // the window holds it

    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
    view_ = create_view(config);
    shown_->view = view_;
    gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
    handle_ = std::make_shared<GtkWindowHandle>(std::string(config.label), window_);
    if (config.min_width && config.min_height) {
      (void)handle_->set_min_size(LogicalSize{*config.min_width, *config.min_height});
    }
    if (config.max_width && config.max_height) {
      (void)handle_->set_max_size(LogicalSize{*config.max_width, *config.max_height});
    }
    // The start page "index.html" is the document of the route "/": load it as the root, so
    // that the page's router sees "/".
    std::string url =
        std::string(kAppOrigin) + (config.url == "index.html" ? "" : std::string(config.url));
    webkit_web_view_load_uri(view_, url.c_str());
    if (config.visible) gtk_widget_show_all(GTK_WIDGET(window_));
    if (config.maximized) gtk_window_maximize(window_);
    if (config.fullscreen) gtk_window_fullscreen(window_);
  }

  // The window is gone, and the view with it: nothing may reach them any more, whatever is still
  // queued for the main thread. Closing the window ends the application.
  void on_destroy() {
    shown_->view = nullptr;
    shown_->page = 0;
    if (page_) app_->page_closed(page_->id());
    page_.reset();
    handle_->detach();
    window_ = nullptr;
    box_ = nullptr;
    menu_bar_ = nullptr;
    view_ = nullptr;
    accelerators_ = nullptr;
    gtk_main_quit();
  }

  void set_icon() {
    const WindowIcon& icon = app_->context().window_icon;
    if (icon.rgba.empty()) return;
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
  }

  WebKitWebView* create_view(const WindowConfig& config) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string script = std::string(app_->context().page_api_script) + "(" +
                         std::string(app_->context().gtk_transport_script) + ", " +
                         dump(os_info()) + ");";
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    g_signal_connect(content, "script-message-with-reply-received::sorvel",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self) -> gboolean {
                       static_cast<GtkRuntime*>(self)->on_invoke(message, reply);
                       return TRUE;
                     }),
                     this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler,
                                                                           nullptr);

    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_object_unref(content);  // the view holds it
    if (config.transparent) {
      GdkRGBA clear = {0, 0, 0, 0};
      webkit_web_view_set_background_color(view, &clear);
    }
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);

    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       static_cast<GtkRuntime*>(self)->on_load(event);
                     }),
                     this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    if (config.drag_drop_enabled) {
      drops_ = std::make_unique<FileDrops>(*app_);
      drops_->watch(GTK_WIDGET(view));
    }
    return view;
  }

  void on_load(WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_COMMITTED) {
      // A new document: the listeners of the old one end with it.
      if (page_) app_->page_closed(page_->id());
      page_ = std::make_shared<GtkPage>("main", shown_);
      shown_->page = page_->id();
    } else if (event == WEBKIT_LOAD_FINISHED && !probe_started_ && probe_hook()) {
      probe_started_ = true;
      probe_hook()(ProbeAccess{*app_, window_, view_});
    }
  }

  // Only the app's own pages are shown; any other navigation of the window is refused (links
  // to the web are opened with the shell service).
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || uri == nullptr ||
        !std::string_view(uri).starts_with(kAppOrigin)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  // Called by WebKit (C code, which no exception may cross) for every message of the page.
  void on_invoke(JSCValue* message, WebKitScriptMessageReply* reply) {
    webkit_script_message_reply_ref(reply);
    auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    Respond respond = [reply, context](InvokeAnswer answer) {
      std::string out;
      try {
        out = reply_text(answer);
      } catch (const std::bad_alloc&) {
        out = "eNot enough memory to send the command's answer to the page";
      }
      post_to_main([reply, context, out = std::move(out)] {
        GBytes* bytes = g_bytes_new(out.data(), out.size());
        JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
        g_bytes_unref(bytes);
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      });
    };
    // The message is copied out of the page (its fdata with it) and read; the page is the app's
    // own, so its size is the page's to keep reasonable, but running out of memory on it is
    // answered, not fatal.
    Result<InvokeMessage> invoke = fail("Bad invoke");
    try {
      invoke = read_invoke(message);
    } catch (const std::bad_alloc&) {
      invoke = fail("Not enough memory to take in the command: the page's message is too large");
    }
    if (!invoke) {
      respond(InvokeAnswer{InvokeAnswer::Error{invoke.error()}});
      return;
    }
    // Messages arrive here in the order the page posted them.
    app_->submit_invoke(std::make_unique<Invoke>(
        std::move(invoke->command), std::move(invoke->args), page_, std::move(respond)));
  }

  // The page's message as the transport posts it: {cmd, args: the JSON text of the arguments that
  // are not texts, texts: {name: text}}.
  static Result<InvokeMessage> read_invoke(JSCValue* message) {
    using Value = std::unique_ptr<JSCValue, decltype(&g_object_unref)>;
    auto property = [](JSCValue* object, const char* name) {
      return Value(jsc_value_object_get_property(object, name), &g_object_unref);
    };
    // The whole text, NUL characters included.
    auto text_of = [](JSCValue* value) {
      std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes(jsc_value_to_string_as_bytes(value),
                                                              &g_bytes_unref);
      gsize size = 0;
      const void* data = bytes != nullptr ? g_bytes_get_data(bytes.get(), &size) : nullptr;
      return data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string();
    };
    if (!jsc_value_is_object(message)) return fail("Bad invoke: it is not an object");
    Value command = property(message, "cmd");
    Value args = property(message, "args");
    Value texts = property(message, "texts");
    if (!jsc_value_is_string(command.get())) {
      return fail("Bad invoke: it is not an object with a command name \"cmd\"");
    }
    if (!jsc_value_is_string(args.get())) return fail("Bad invoke: its arguments are not a text");
    std::vector<TextArgument> text_args;
    if (jsc_value_is_object(texts.get())) {
      std::unique_ptr<gchar*, decltype(&g_strfreev)> names(
          jsc_value_object_enumerate_properties(texts.get()), &g_strfreev);
      for (gchar** name = names.get(); name != nullptr && *name != nullptr; ++name) {
        Value text = property(texts.get(), *name);
        if (jsc_value_is_string(text.get())) text_args.push_back({*name, text_of(text.get())});
      }
    }
    return join_invoke_message(text_of(command.get()), text_of(args.get()), std::move(text_args));
  }

  // The transport's text of an answer: "j" + JSON, "s" + a string result, "e" + an error.
  static std::string reply_text(const InvokeAnswer& answer) {
    if (auto* json = std::get_if<Json>(&answer.value)) return "j" + dump(*json);
    if (auto* string = std::get_if<InvokeAnswer::Text>(&answer.value)) return "s" + string->value;
    return "e" + std::get<InvokeAnswer::Error>(answer.value).message;
  }

  // The menu's actions.
  void menu_item_chosen(const std::string& id) override { app_->handle_menu_event(id); }
  void editing_command(const char* command) override {
    if (view_ != nullptr) webkit_web_view_execute_editing_command(view_, command);
  }
  void quit() override { exit(0); }

  App* app_ = nullptr;
  int exit_code_ = 0;
  std::unique_ptr<EmbeddedAssets> assets_;
  GtkWindow* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  GtkAccelGroup* accelerators_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::shared_ptr<GtkWindowHandle> handle_;
  std::shared_ptr<GtkPage> page_;
  std::shared_ptr<Shown> shown_ = std::make_shared<Shown>();
  std::unique_ptr<FileDrops> drops_;
  bool probe_started_ = false;
};

}  // namespace

void set_probe_hook(std::function<void(ProbeAccess)> hook) { probe_hook() = std::move(hook); }

}  // namespace gtk

Result<std::unique_ptr<App>> Builder::build(AppContext context) {
  return build_with(std::move(context), std::make_unique<gtk::GtkRuntime>());
}

}  // namespace host
