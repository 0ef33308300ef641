/*
 * Answers the page's commands that size, place and centre a window. A command that carries a value
 * has it parsed and checked first; with_window then looks up the window by its label, runs the
 * change on it and answers the call. A command therefore ends in one rejection or one resolve with
 * null, and a bad value is reported before an unknown window. The two parse functions stand
 * outside the service, so other code can read sizes and positions by the same rules.
 */
#include "window.h"

#include <cmath>

#include "../app.h"

namespace host {
namespace {

constexpr std::string_view kBadSize =
    "Expected a size {width, height} of positive numbers of logical pixels";
constexpr std::string_view kBadPosition = "Expected a position {x, y} in logical pixels";

// {"Logical": {"width": 800, "height": 600}} gives the inner object; a value without such a
// wrapper, or with a second key beside it, comes back unchanged. The numbers are not scaled for
// either unit. The result refers into `value`, which must outlive it.
const Json& unwrap_unit(const Json& value) {
  for (const char* unit : {"Logical", "Physical"}) {
    if (value.is_object() && value.size() == 1 && value.contains(unit)) return value[unit];
  }
  return value;
}

std::optional<double> finite_number(const Json& value, const char* key) {
  if (!value.is_object() || !value.contains(key) || !value[key].is_number()) return std::nullopt;
  double number = value[key].get<double>();
  // NaN has to be stopped here: it compares false with `<= 0` and would pass the size check.
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

class WindowService final : public TableService<WindowService> {
 public:
  static constexpr std::string_view kName = "window";

 private:
  // Runs `action` on the window named by the "label" argument.
  template <typename Action>
  void with_window(App& app, std::unique_ptr<Invoke> invoke, Action action) {
    auto label = invoke->text_arg("label");
    if (!label) return invoke->reject(label.error());
    auto window = app.get_window(*label);
    if (!window) return invoke->reject("Window \"" + *label + "\" not found");
    // Runs before this function returns, so the callers' lambdas may capture their locals by
    // reference.
    auto done = action(*window);
    if (!done) return invoke->reject(done.error());
    invoke->resolve(nullptr);
  }

  void set_size(App& app, std::unique_ptr<Invoke> invoke) {
    auto size = value_size(*invoke, false);
    if (!size) return invoke->reject(size.error());
    // The value is read first because `invoke` is moved away here. The inner optional is filled,
    // as value_size fails on null when `nullable` is false.
    with_window(app, std::move(invoke), [&](Window& w) { return w.set_size(**size); });
  }
  void center(App& app, std::unique_ptr<Invoke> invoke) {
    with_window(app, std::move(invoke), [](Window& w) { return w.center(); });
  }
  void set_position(App& app, std::unique_ptr<Invoke> invoke) {
    auto value = invoke->arg("value");
    if (!value) return invoke->reject(value.error());
    auto position = parse_position(**value);
    if (!position) return invoke->reject(invoke->arg_error("value", position.error()));
    with_window(app, std::move(invoke), [&](Window& w) { return w.set_position(*position); });
  }
  void set_min_size(App& app, std::unique_ptr<Invoke> invoke) {
    auto size = value_size(*invoke, true);
    if (!size) return invoke->reject(size.error());
    // Hands on the optional itself, so a null value reaches the window as no size.
    with_window(app, std::move(invoke), [&](Window& w) { return w.set_min_size(*size); });
  }
  void set_max_size(App& app, std::unique_ptr<Invoke> invoke) {
    auto size = value_size(*invoke, true);
    if (!size) return invoke->reject(size.error());
    with_window(app, std::move(invoke), [&](Window& w) { return w.set_max_size(*size); });
  }

  // The "value" argument as a size; null (or absent) gives nothing when `nullable`.
  static Result<std::optional<LogicalSize>> value_size(const Invoke& invoke, bool nullable) {
    const Json& args = invoke.args();
    const bool absent = !args.is_object() || !args.contains("value") || args["value"].is_null();
    if (absent) {
      if (nullable) return std::optional<LogicalSize>();
      return fail(invoke.arg_error("value", kBadSize));
    }
    auto size = parse_size(args["value"]);
    if (!size) return fail(invoke.arg_error("value", size.error()));
    return std::optional<LogicalSize>(*size);
  }

 public:
  static constexpr CommandDef<WindowService> kCommands[] = {
      {"set_size", &WindowService::set_size},
      {"center", &WindowService::center},
      {"set_position", &WindowService::set_position},
      {"set_min_size", &WindowService::set_min_size},
      {"set_max_size", &WindowService::set_max_size},
  };
};

}  // namespace

Result<LogicalSize> parse_size(const Json& value) {
  const Json& inner = unwrap_unit(value);
  auto width = finite_number(inner, "width");
  auto height = finite_number(inner, "height");
  // Zero is refused as well as negative numbers.
  if (!width || !height || *width <= 0 || *height <= 0) return fail(std::string(kBadSize));
  return LogicalSize{*width, *height};
}

Result<LogicalPosition> parse_position(const Json& value) {
  const Json& inner = unwrap_unit(value);
  auto x = finite_number(inner, "x");
  auto y = finite_number(inner, "y");
  // Unlike sizes, zero and negative coordinates are accepted.
  if (!x || !y) return fail(std::string(kBadPosition));
  return LogicalPosition{*x, *y};
}

std::unique_ptr<Service> make_window_service() { return std::make_unique<WindowService>(); }

}  // namespace host
