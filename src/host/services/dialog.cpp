/*
 * Turns a page's request for a file into a native dialog and answers when the dialog is done. The
 * options are checked in full before the dialog opens, so a malformed request is rejected without
 * showing anything. The answer comes later, from the callback given to the runtime.
 */
#include "dialog.h"

#include "../app.h"

namespace host {
namespace {

constexpr std::string_view kOneFileOnly =
    "The file dialog opens one file: `multiple` and `directory` are not supported";

Result<DialogOptions> parse_options(const Invoke& invoke) {
  DialogOptions options;
  const Json& args = invoke.args();
  // Options are optional: when they are missing or null, the dialog gets no start folder and no
  // filters.
  if (!args.is_object() || !args.contains("options") || args["options"].is_null()) return options;
  const Json& given = args["options"];
  if (!given.is_object()) return fail(invoke.arg_error("options", "expected an object"));
  // Asking for these with false is accepted; only true is refused.
  if (given.value("multiple", false) == true || given.value("directory", false) == true) {
    return fail(std::string(kOneFileOnly));
  }
  if (auto path = given.find("defaultPath"); path != given.end() && !path->is_null()) {
    if (!path->is_string()) return fail(invoke.arg_error("options", "defaultPath is not a text"));
    options.default_path = path->get<std::string>();
  }
  if (auto filters = given.find("filters"); filters != given.end() && !filters->is_null()) {
    if (!filters->is_array()) return fail(invoke.arg_error("options", "filters is not a list"));
    for (const Json& filter : *filters) {
      DialogFilter parsed;
      // The null default makes a missing member fail the same type test as one of the wrong type.
      if (!filter.is_object() || !filter.value("name", Json()).is_string() ||
          !filter.value("extensions", Json()).is_array()) {
        return fail(invoke.arg_error("options", "a filter needs a name and a list of extensions"));
      }
      parsed.name = filter["name"].get<std::string>();
      for (const Json& extension : filter["extensions"]) {
        if (!extension.is_string()) {
          return fail(invoke.arg_error("options", "an extension is not a text"));
        }
        parsed.extensions.push_back(extension.get<std::string>());
      }
      options.filters.push_back(std::move(parsed));
    }
  }
  return options;
}

class DialogService final : public TableService<DialogService> {
 public:
  static constexpr std::string_view kName = "dialog";

 private:
  void open(App& app, std::unique_ptr<Invoke> invoke) {
    auto options = parse_options(*invoke);
    if (!options) return invoke->reject(options.error());
    // std::function needs a copyable callable, which a captured unique_ptr would prevent. The
    // shared pointer also keeps the request alive until the dialog is done.
    std::shared_ptr<Invoke> pending(std::move(invoke));
    app.runtime().pick_file(std::move(*options),
                            [pending](Result<std::optional<std::string>> chosen) {
                              if (!chosen) return pending->reject(chosen.error());
                              // The outer level is the error, the inner one the choice: a
                              // cancelled dialog answers null and is no failure.
                              if (!*chosen) return pending->resolve(nullptr);
                              pending->resolve(**chosen);
                            });
  }

 public:
  // Public because the base class reads it; the handlers can stay private, as their addresses are
  // taken inside the class.
  static constexpr CommandDef<DialogService> kCommands[] = {{"open", &DialogService::open}};
};

}  // namespace

std::unique_ptr<Service> make_dialog_service() { return std::make_unique<DialogService>(); }

}  // namespace host
