#pragma once
// One command invoked by a page: its name, its arguments and the means to answer it. Exactly one
// answer reaches the page: the first resolve or reject wins, and an invoke dropped unanswered is
// rejected so that no page call waits forever. An invoke dropped by an exception inside
// CommandFailureCatcher's scope leaves its answer to the catcher, which knows what was thrown.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json.h"
#include "result.h"

namespace host {

class Page;

// What travels back to the page: a JSON value, a text (a JSON string value, handed over without
// being parsed or copied again), or an error message.
struct InvokeAnswer {
  struct Text {
    std::string value;
  };
  struct Error {
    std::string message;
  };
  std::variant<Json, Text, Error> value;
};

using Respond = std::function<void(InvokeAnswer)>;

class Invoke {
 public:
  Invoke(std::string command, Json args, std::shared_ptr<Page> page, Respond respond);
  ~Invoke();
  Invoke(const Invoke&) = delete;
  Invoke& operator=(const Invoke&) = delete;

  const std::string& command() const { return command_; }
  const Json& args() const { return args_; }
  // The page that invoked; null for invokes made by the host itself.
  const std::shared_ptr<Page>& page() const { return page_; }

  // Reads argument `key` as text. Missing or not a JSON string gives the host's argument error.
  Result<std::string> text_arg(std::string_view key) const;
  // Reads argument `key`; missing gives the host's argument error (null is a value).
  Result<const Json*> arg(std::string_view key) const;
  // Reads argument `key` as an id (a callback, listener or resource id: an integer >= 0).
  Result<std::uint64_t> id_arg(std::string_view key) const;
  std::string arg_error(std::string_view key, std::string_view problem) const;

  void resolve(Json value);
  void resolve_text(std::string text);
  void reject(std::string message);
  void answer(Result<Json> result);
  bool answered() const { return !respond_; }

 private:
  void send(InvokeAnswer answer);

  std::string command_;
  Json args_;
  std::shared_ptr<Page> page_;
  Respond respond_;
};

// A page's invoke message as the transports carry it, {"cmd": name, "args": {...}}; "args" may be
// left out. Anything else is refused with "Bad invoke" and why.
struct InvokeMessage {
  std::string command;
  Json args;
};
Result<InvokeMessage> parse_invoke_message(std::string_view text);

// An invoke as the desktop window's page posts it: the command name, the arguments that are not
// texts as one JSON object text, and the text arguments apart, as they stand (a long text, such as
// a request to the back end, is then neither escaped by the page nor unescaped here). A text
// argument takes the place of a JSON one of the same name.
struct TextArgument {
  std::string name;
  std::string text;
};
Result<InvokeMessage> join_invoke_message(std::string command, std::string_view other_args,
                                          std::vector<TextArgument> texts);

// Catches, on the thread that routes a command, the answer of an invoke that an exception drops
// (a handler that took the invoke and threw, bad_alloc among others), so that the page hears what
// went wrong instead of "command NAME was not answered". One at a time per thread.
class CommandFailureCatcher {
 public:
  CommandFailureCatcher();
  ~CommandFailureCatcher();
  CommandFailureCatcher(const CommandFailureCatcher&) = delete;
  CommandFailureCatcher& operator=(const CommandFailureCatcher&) = delete;

  // Answers the invoke dropped by the exception, if one was, with `message`.
  void answer(std::string message);

 private:
  friend class Invoke;
  Respond caught_;
  CommandFailureCatcher* outer_;
};

// The page's text for a command that threw: `error` is the exception being handled.
std::string command_failure_message(std::string_view command, std::exception_ptr error);

// The host's text for an invoke that no command answers.
std::string command_not_found_message(std::string_view command);

}  // namespace host
