/*
 * Carries a page's command from message text to its single answer. The parse functions turn text
 * into a command name and arguments, the argument readers check them one by one, and every answer
 * goes through Invoke::send, which uses up the Respond callback. An Invoke destroyed while it
 * still holds that callback answers with an error itself or, during exception unwinding, hands it
 * to the thread's current CommandFailureCatcher. The catcher must therefore be created before the
 * code that may throw and outlive the unwinding.
 */
#include "invoke.h"

#include <new>

namespace host {
namespace {

// The innermost catcher on this thread, null outside any scope. Catchers link to the one around
// them through outer_, so they must be destroyed in reverse order of creation.
thread_local CommandFailureCatcher* t_catcher = nullptr;

}  // namespace

CommandFailureCatcher::CommandFailureCatcher() : outer_(t_catcher) { t_catcher = this; }

CommandFailureCatcher::~CommandFailureCatcher() {
  // Restored before answering, so an invoke dropped from here on no longer finds this catcher.
  t_catcher = outer_;
  // Caught by a handler's own catch and never reported: the page still gets an answer.
  if (caught_) caught_(InvokeAnswer{InvokeAnswer::Error{"the command failed"}});
}

void CommandFailureCatcher::answer(std::string message) {
  // Emptied before the call, so neither a second answer nor the destructor can respond again.
  Respond respond = std::move(caught_);
  caught_ = nullptr;
  if (respond) respond(InvokeAnswer{InvokeAnswer::Error{std::move(message)}});
}

// Rethrows the exception to sort it by type. bad_alloc has to be caught before its base
// std::exception. A runtime_error "disk full" from "save" gives "save failed: disk full".
std::string command_failure_message(std::string_view command, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return "Not enough memory to run " + std::string(command);
  } catch (const std::exception& failure) {
    return std::string(command) + " failed: " + failure.what();
  } catch (...) {
    return std::string(command) + " failed";
  }
}

Invoke::Invoke(std::string command, Json args, std::shared_ptr<Page> page, Respond respond)
    : command_(std::move(command)),
      args_(std::move(args)),
      page_(std::move(page)),
      respond_(std::move(respond)) {}

Invoke::~Invoke() {
  if (!respond_) return;
  // Dropped by an exception: the catcher answers once it knows what was thrown.
  if (std::uncaught_exceptions() > 0 && t_catcher != nullptr && !t_catcher->caught_) {
    // The catcher holds one callback. A second invoke dropped by the same unwinding finds it taken
    // and answers "was not answered" below.
    t_catcher->caught_ = std::move(respond_);
    return;
  }
  send(InvokeAnswer{InvokeAnswer::Error{"command " + command_ + " was not answered"}});
}

std::string Invoke::arg_error(std::string_view key, std::string_view problem) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ +
         "`: " + std::string(problem);
}

// The pointer leads into args_, so it must not be used after this Invoke is gone.
Result<const Json*> Invoke::arg(std::string_view key) const {
  if (!args_.is_object()) return fail(arg_error(key, "the arguments are not a JSON object"));
  auto found = args_.find(key);
  if (found == args_.end()) {
    return fail(
        arg_error(key, "command " + command_ + " missing required key " + std::string(key)));
  }
  return &*found;
}

Result<std::uint64_t> Invoke::id_arg(std::string_view key) const {
  auto value = arg(key);
  if (!value) return std::unexpected(value.error());
  // 7 passes, while -1, 7.0 and "7" are refused. An integer of 2^63 or more turns negative in the
  // signed read and is refused too, so the cast below stays in range.
  if (!(*value)->is_number_integer() || (*value)->get<std::int64_t>() < 0) {
    return fail(arg_error(key, "expected an id (a whole number of 0 or more)"));
  }
  return (*value)->get<std::uint64_t>();
}

Result<std::string> Invoke::text_arg(std::string_view key) const {
  auto value = arg(key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) {
    return fail(arg_error(
        key, std::string("invalid type: ") + (*value)->type_name() + ", expected a string"));
  }
  return (*value)->get<std::string>();
}

void Invoke::send(InvokeAnswer answer) {
  // Cleared before the call: answered() is already true while the callback runs, and a later
  // resolve or reject does nothing.
  Respond respond = std::move(respond_);
  respond_ = nullptr;
  if (respond) respond(std::move(answer));
}

void Invoke::resolve(Json value) { send(InvokeAnswer{std::move(value)}); }
void Invoke::resolve_text(std::string text) {
  send(InvokeAnswer{InvokeAnswer::Text{std::move(text)}});
}
void Invoke::reject(std::string message) {
  send(InvokeAnswer{InvokeAnswer::Error{std::move(message)}});
}
void Invoke::answer(Result<Json> result) {
  if (result) {
    resolve(std::move(*result));
  } else {
    reject(std::move(result.error()));
  }
}

Result<InvokeMessage> parse_invoke_message(std::string_view text) {
  auto body = parse_json(text);
  if (!body) return fail("Bad invoke: " + body.error());
  auto command = body->is_object() ? body->find("cmd") : body->end();
  if (!body->is_object() || command == body->end() || !command->is_string()) {
    return fail("Bad invoke: it is not an object with a command name \"cmd\"");
  }
  // "args" is taken whatever its type; if it is not an object, the error comes when a handler
  // reads an argument through arg().
  return InvokeMessage{command->get<std::string>(), body->value("args", Json::object())};
}

Result<InvokeMessage> join_invoke_message(std::string command, std::string_view other_args,
                                          std::vector<TextArgument> texts) {
  auto args = parse_json(other_args);
  if (!args) return fail("Bad invoke: " + args.error());
  if (!args->is_object()) return fail("Bad invoke: its arguments are not an object");
  // Texts are stored as strings without parsing, so brackets in them do not count towards the
  // nesting bound. If two texts share a name, the later one wins.
  for (TextArgument& text : texts) (*args)[text.name] = std::move(text.text);
  return InvokeMessage{std::move(command), std::move(*args)};
}

std::string command_not_found_message(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

}  // namespace host
