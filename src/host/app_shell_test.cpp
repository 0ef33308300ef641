// The application shell's hooks: the menu it builds, its menu-event handler and the bridge from
// the page to the back end.
#include "app_shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "fake_runtime.h"
#include "rend/processor.h"

namespace {

using host::testing::call;
using host::testing::FakePage;
using host::testing::make_test_app;
using host::testing::TestApp;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Wires the three hooks but does not run setup, so that a test can also look at the application
// before its state is registered.
TestApp shell_app() {
  host::Builder builder;
  builder.setup(setup_app).on_menu_event(handle_menu_event).invoke_handler(dispatch_command);
  return make_test_app(std::move(builder));
}

TestApp set_up_shell_app() {
  TestApp test = shell_app();
  auto set_up = test.app->run_setup();
  // GoogleTest's ASSERT macros work only in functions that return void, so a failed setup is
  // thrown and fails the calling test.
  if (!set_up) throw std::runtime_error(set_up.error());
  return test;
}

// Turns an item into one comparable string, such as "minimize:Minimize" for a text item, so that a
// whole submenu can be checked as a list, order included.
std::string describe(const host::MenuItem& item) {
  switch (item.kind) {
    case host::MenuItem::Kind::kText:
      return item.id + ":" + item.text;
    case host::MenuItem::Kind::kSeparator:
      return "---";
    case host::MenuItem::Kind::kPredefined:
      return "predefined " + std::to_string(static_cast<int>(item.predefined));
  }
  return "";
}

TEST(SetupApp, BuildsTheMenuAndRegistersTheBackEndState) {
  TestApp test = set_up_shell_app();
  ASSERT_TRUE(test.runtime->menu_set.has_value());
  const host::Menu& menu = *test.runtime->menu_set;
  ASSERT_EQ(menu.submenus.size(), 3u);
  EXPECT_EQ(menu.submenus[0].title, "Window");
  std::vector<std::string> items;
  for (const auto& item : menu.submenus[0].items) items.push_back(describe(item));
  using host::PredefinedItem;
  // Builds the same text as describe() from the enumerator, so the expected list does not depend
  // on the numbers behind the names.
  auto predefined = [](PredefinedItem item) {
    return "predefined " + std::to_string(static_cast<int>(item));
  };
  EXPECT_THAT(
      items,
      ElementsAre("minimize:Minimize", "maximize:Maximize", "fullscreen:Fullscreen", "---",
                  predefined(PredefinedItem::kUndo), predefined(PredefinedItem::kRedo), "---",
                  predefined(PredefinedItem::kCut), predefined(PredefinedItem::kCopy),
                  predefined(PredefinedItem::kPaste), "---", predefined(PredefinedItem::kSelectAll),
                  "---", predefined(PredefinedItem::kQuit)));
  EXPECT_EQ(menu.submenus[1].title, "Help");
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_THAT(
      (std::vector{describe(menu.submenus[1].items.at(0)), describe(menu.submenus[1].items.at(1))}),
      ElementsAre("manual:Manual", "update:Check for Updates"));
  EXPECT_EQ(menu.submenus[2].title, "Legal");
  EXPECT_EQ(describe(menu.submenus[2].items.at(0)), "legal:Legal");

  // A successful answer shows that setup registered the back end's state; the same call before
  // setup fails, as the test BeforeSetupTheStateIsMissing checks.
  auto reply = call(*test.app, "call_backend", {{"fdata", "{}"}}, test.page);
  EXPECT_TRUE(reply.ok) << reply.error;
}

// A menu event's effect on the window "main" and on the page's listeners.
struct MenuCase {
  // The id is matched exactly, so the cases also hold ids that differ from a real one only in
  // case.
  const char* id;
  bool maximized_before;
  bool fullscreen_before;
  // Calls expected on the window, in order; empty when the event must leave the window alone.
  std::vector<std::string> window_calls;
  const char* event;  // the event the page receives, or nullptr
};

class MenuEvents : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuEvents, ActOnTheWindowOrTellThePage) {
  const MenuCase& param = GetParam();
  TestApp test = set_up_shell_app();
  // The fake's fields are set directly, which records no call, so the list compared below holds
  // only what the menu event did.
  test.runtime->main_window->maximized = param.maximized_before;
  test.runtime->main_window->fullscreen = param.fullscreen_before;
  // The page listens to all four events, so one sent under the wrong name would be delivered too
  // and fail the check.
  for (const char* event : {"open-manual", "open-legal", "open-about", "open-update"}) {
    ASSERT_TRUE(test.app->events().listen(test.page, event, 7));
  }
  test.app->handle_menu_event(param.id);
  EXPECT_EQ(test.runtime->main_window->calls, param.window_calls);
  // Holds for "quit" as well: that id closes the window and does not ask the runtime to exit,
  // unlike "exit", which has its own test below.
  EXPECT_FALSE(test.runtime->exit_code.has_value());
  auto delivered = test.page->callbacks();
  if (param.event == nullptr) {
    EXPECT_TRUE(delivered.empty());
  } else {
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].second["event"], param.event);
    // The shell's events carry no data, so the payload is null.
    EXPECT_TRUE(delivered[0].second["payload"].is_null());
  }
}

// "maximize" and "fullscreen" appear with both starting states because they toggle: a maximized
// window gets "unmaximize", one that is not gets "maximize". "Exit", "Manual" and "documentation"
// are unknown ids and must do nothing.
INSTANTIATE_TEST_SUITE_P(
    Ids, MenuEvents,
    ::testing::Values(MenuCase{"quit", false, false, {"close"}, nullptr},
                      MenuCase{"minimize", false, false, {"minimize"}, nullptr},
                      MenuCase{"maximize", false, false, {"maximize"}, nullptr},
                      MenuCase{"maximize", true, false, {"unmaximize"}, nullptr},
                      MenuCase{"fullscreen", false, false, {"fullscreen on"}, nullptr},
                      MenuCase{"fullscreen", false, true, {"fullscreen off"}, nullptr},
                      MenuCase{"manual", false, false, {}, "open-manual"},
                      MenuCase{"legal", false, false, {}, "open-legal"},
                      MenuCase{"about", false, false, {}, "open-about"},
                      MenuCase{"update", false, false, {}, "open-update"},
                      MenuCase{"Exit", false, false, {}, nullptr},
                      MenuCase{"Manual", false, false, {}, nullptr},
                      MenuCase{"documentation", false, false, {}, nullptr}),
    [](const auto& info) { return host::testing::case_name(info.index, info.param.id); });

// The second event must see the state left by the first, so this checks the toggle through the
// window's own flag and not through values set by the test.
TEST(MenuEvents, FullscreenTwiceReturnsToTheWindowedMode) {
  TestApp test = set_up_shell_app();
  test.app->handle_menu_event("fullscreen");
  test.app->handle_menu_event("fullscreen");
  EXPECT_FALSE(test.runtime->main_window->fullscreen);
}

// When the window cannot say whether it is maximized or fullscreen, the handler takes the answer
// as no, so both events switch the mode on.
TEST(MenuEvents, UnansweredQuestionsMaximizeAndTurnFullscreenOn) {
  TestApp test = set_up_shell_app();
  test.runtime->main_window->fail_queries = true;
  test.app->handle_menu_event("maximize");
  test.app->handle_menu_event("fullscreen");
  EXPECT_THAT(test.runtime->main_window->calls, ElementsAre("maximize", "fullscreen on"));
}

// "exit" must be handled before the handler looks for the window "main", since it has to work when
// there is none.
TEST(MenuEvents, ExitEndsWithCodeZeroEvenWithoutAWindow) {
  TestApp test = set_up_shell_app();
  test.runtime->main_window = nullptr;
  test.app->handle_menu_event("exit");
  EXPECT_EQ(test.runtime->exit_code, 0);
}

// The listener shows that the event is withheld: with the window gone, "manual" sends nothing even
// to a page that waits for it.
TEST(MenuEvents, WithoutTheMainWindowOtherIdsDoNothing) {
  TestApp test = set_up_shell_app();
  ASSERT_TRUE(test.app->events().listen(test.page, "open-manual", 1));
  test.runtime->main_window = nullptr;
  test.app->handle_menu_event("manual");
  EXPECT_TRUE(test.page->callbacks().empty());
}

// The bridge: answers and refusals as the page sees them.
struct BridgeCase {
  const char* command;
  host::Json args;
  bool ok;
  // For a successful answer this is matched as a substring; for a refusal the whole text must be
  // equal.
  const char* expected;  // a part of the reply text, or the exact error
};

class CallBackend : public ::testing::TestWithParam<BridgeCase> {};

TEST_P(CallBackend, AnswersOrRefuses) {
  const BridgeCase& param = GetParam();
  TestApp test = set_up_shell_app();
  auto answer = call(*test.app, param.command, param.args, test.page);
  // Prints both the error and the value, since only the outcome tells which of them explains a
  // failure.
  ASSERT_EQ(answer.ok, param.ok) << answer.error << answer.value.dump();
  if (param.ok) {
    // The back end's reply reaches the page as a string that holds JSON text, not as a JSON
    // object.
    ASSERT_TRUE(answer.value.is_string());
    EXPECT_THAT(answer.value.get<std::string>(), HasSubstr(param.expected));
  } else {
    EXPECT_EQ(answer.error, param.expected);
  }
}

// Problems inside the back end, such as an unknown action or text that is not JSON, still come
// back as successful answers with the message in the reply. Only a bad argument, an unknown
// command or a missing permission is an error. Command names match exactly: the trailing blank in
// "call_backend " survives into the message, which therefore has two blanks before "not found".
INSTANTIATE_TEST_SUITE_P(
    Requests, CallBackend,
    ::testing::Values(
        BridgeCase{"call_backend", {{"fdata", "{}"}}, true, "\"message\":\"Unknown action\""},
        BridgeCase{"call_backend", {{"fdata", "not json"}}, true, "JSON parse error: "},
        BridgeCase{
            "call_backend", {{"fdata", "{\"reset_master\":true}"}}, true, "\"status\":\"ok\""},
        BridgeCase{"call_backend", host::Json::object(), false,
                   "invalid args `fdata` for command `call_backend`: command call_backend missing "
                   "required key fdata"},
        BridgeCase{"call_backend",
                   {{"fdata", 5}},
                   false,
                   "invalid args `fdata` for command `call_backend`: invalid type: number, "
                   "expected a string"},
        BridgeCase{"call_backend",
                   {{"fdata", {{"a", 1}}}},
                   false,
                   "invalid args `fdata` for command `call_backend`: invalid type: object, "
                   "expected a string"},
        BridgeCase{"Call_Backend", {{"fdata", "{}"}}, false, "command Call_Backend not found"},
        BridgeCase{"call_backend ", {{"fdata", "{}"}}, false, "command call_backend  not found"},
        BridgeCase{"plugin:window|close",
                   {{"label", "main"}},
                   false,
                   "plugin:window|close not allowed: the window \"main\" has no permission for "
                   "it"},
        BridgeCase{"plugin:os|platform", host::Json::object(), false,
                   "plugin:os|platform not allowed: the window \"main\" has no permission for "
                   "it"}),
    [](const auto& info) { return host::testing::case_name(info.index, info.param.command); });

// Without setup the command is still routed to the program's handler, and the missing state comes
// back as an ordinary error that names the field and the command.
TEST(CallBackend, BeforeSetupTheStateIsMissing) {
  TestApp test = shell_app();
  auto answer = call(*test.app, "call_backend", {{"fdata", "{}"}}, test.page);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error,
            "state not managed for field `state` on command `call_backend`: the application "
            "registers it at setup");
}

TEST(CallBackend, ConcurrentCallsAreAllAnsweredOneAtATime) {
  TestApp test = set_up_shell_app();
  constexpr int kCalls = 16;
  // Sized before the threads start, so each thread writes its own element and no lock is needed.
  std::vector<std::string> replies(kCalls);
  std::vector<std::thread> threads;
  for (int idx = 0; idx < kCalls; ++idx) {
    // The index is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, idx] {
      auto answer = call(*test.app, "call_backend", {{"fdata", "{}"}}, test.page);
      replies[idx] = answer.value.get<std::string>();
    });
  }
  // The replies are read only after every thread has ended.
  for (auto& thread : threads) thread.join();
  for (const auto& reply : replies) EXPECT_THAT(reply, HasSubstr("Unknown action"));
}

}  // namespace
