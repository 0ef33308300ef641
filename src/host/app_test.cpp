// The host's command pipeline with the core services (events, window) and the platform services
// that only hand work to the runtime (dialog, shell, process), on a fake runtime.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <new>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "fake_runtime.h"
#include "services/dialog.h"
#include "services/process.h"
#include "services/shell.h"

namespace host {

// The test binary's runtime: tests build with build_with() and a fake.
Result<std::unique_ptr<App>> Builder::build(AppContext context) {
  return build_with(std::move(context), std::make_unique<testing::FakeRuntime>());
}

namespace {

using testing::call;
using ::testing::ElementsAre;
using testing::FakePage;
using testing::make_test_app;
using testing::TestApp;

// Adds only the three platform services; the event and window services come from the App's
// constructor.
TestApp services_app() {
  Builder builder;
  builder.plugin(make_dialog_service()).plugin(make_shell_service()).plugin(make_process_service());
  return make_test_app(std::move(builder));
}

TEST(CompiledContext, HoldsThePackagedConfiguration) {
  AppContext context = testing::compiled_context();
  EXPECT_EQ(context.config.product_name, "Sorvel");
  EXPECT_EQ(context.config.version, "1.0.1");
  EXPECT_EQ(context.config.identifier, "com.nivo.sorvel");
  EXPECT_EQ(context.package.version.text(), "1.0.1");
  EXPECT_EQ(context.package.description, "Sorvel - Data Automation tool");
  // Must stop the test on failure, because the next line takes the first window.
  ASSERT_EQ(context.config.windows.size(), 1u);
  const WindowConfig& window = context.config.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Sorvel");
  EXPECT_EQ(window.width, 1400);
  EXPECT_EQ(window.height, 660);
  EXPECT_TRUE(window.transparent);
  EXPECT_TRUE(window.drag_drop_enabled);
  EXPECT_FALSE(window.center);
  EXPECT_EQ(context.config.shell.open, ".*");
  EXPECT_EQ(context.config.updater.install_mode, "passive");
  // The icon is 256 by 256 pixels with four bytes each, so 262144 bytes.
  EXPECT_EQ(context.window_icon.rgba.size(), 256u * 256u * 4u);
  EXPECT_THAT(std::vector<std::string_view>(context.config.bundle_icons.begin(),
                                            context.config.bundle_icons.end()),
              ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.icns", "icons/icon.ico"));
  // Only the end of each address is compared, so the part before it can change without touching
  // this test.
  for (std::string_view endpoint : context.config.updater.endpoints) {
    EXPECT_TRUE(endpoint.ends_with("/sorvel/latest.json")) << endpoint;
  }
}

TEST(Events, ListenersReceiveEmitsUntilTheyUnlistenOrTheirPageGoes) {
  TestApp test = services_app();
  // A second page, so that the test can tell one page's listeners from the other's.
  auto other = std::make_shared<FakePage>();
  auto first =
      call(*test.app, "plugin:event|listen", {{"event", "open-manual"}, {"handler", 3}}, test.page);
  auto second =
      call(*test.app, "plugin:event|listen", {{"event", "open-manual"}, {"handler", 9}}, other);
  ASSERT_TRUE(first.ok && second.ok);
  // The emit comes from the second page, yet both pages receive it: events go to listeners and not
  // back to the sender alone.
  ASSERT_TRUE(call(*test.app, "plugin:event|emit", {{"event", "open-manual"}}, other).ok);
  auto delivered = test.page->callbacks();
  ASSERT_EQ(delivered.size(), 1u);
  // Two different numbers are involved: the callback is addressed by the handler the page passed
  // in, here 3, while the message's "id" is the one that listen answered and that unlisten takes.
  EXPECT_EQ(delivered[0].first, 3u);
  EXPECT_EQ(delivered[0].second,
            (Json{{"event", "open-manual"}, {"id", first.value}, {"payload", nullptr}}));
  EXPECT_EQ(other->callbacks().size(), 1u);

  ASSERT_TRUE(call(*test.app, "plugin:event|unlisten",
                   {{"event", "open-manual"}, {"eventId", first.value}}, test.page)
                  .ok);
  // The two listeners go by different ways: the first page has unlistened, the second is dropped
  // because its page closed.
  test.app->page_closed(other->id());
  ASSERT_TRUE(test.app->emit("open-manual", {{"x", 1}}));
  // Both counts stay at one, left from the first emit, so the second emit reached nobody.
  EXPECT_EQ(test.page->callbacks().size(), 1u);
  EXPECT_EQ(other->callbacks().size(), 1u);
}

// A page listens a moment after it loads: what is emitted before goes to its first listener.
TEST(Events, AnEventNobodyListensForIsHeldForTheFirstListener) {
  TestApp test = services_app();
  // With the two events below this makes 72 unheard events, more than the host holds, so the
  // oldest floods must be dropped.
  for (int idx = 0; idx < 70; ++idx) ASSERT_TRUE(test.app->emit("flood", idx));
  ASSERT_TRUE(test.app->emit("open-manual", nullptr));
  ASSERT_TRUE(test.app->emit("sorvel://drag-drop", {{"paths", {"/a.csv"}}}));
  EXPECT_TRUE(test.page->callbacks().empty());

  auto manual =
      call(*test.app, "plugin:event|listen", {{"event", "open-manual"}, {"handler", 3}}, test.page);
  ASSERT_TRUE(manual.ok);
  ASSERT_EQ(test.page->callbacks().size(), 1u);
  // The held event is delivered as a live one would be, with the id that this listen answered.
  EXPECT_EQ(test.page->callbacks()[0],
            (std::pair<std::uint64_t, Json>{
                3u, {{"event", "open-manual"}, {"id", manual.value}, {"payload", nullptr}}}));
  // Delivered once: a second listener gets only what is emitted from now on.
  auto other = std::make_shared<FakePage>();
  ASSERT_TRUE(test.app->events().listen(other, "open-manual", 4));
  EXPECT_TRUE(other->callbacks().empty());
  ASSERT_TRUE(test.app->emit("open-manual", nullptr));
  EXPECT_EQ(other->callbacks().size(), 1u);
  // One held event and one live one.
  EXPECT_EQ(test.page->callbacks().size(), 2u);

  // Only so many are held: the oldest floods gave way, the rest arrive in order.
  ASSERT_TRUE(test.app->events().listen(other, "flood", 5));
  std::vector<int> flood;
  // This page also listens to "open-manual", so its messages are sorted out by name.
  for (const auto& [id, message] : other->callbacks()) {
    if (message["event"] == "flood") flood.push_back(message["payload"].get<int>());
  }
  // The two other events take two of the held places, and the floods that remain are the latest
  // ones, ending at 69. Were the limit 64, there would be 62 of them, from 8 to 69.
  std::vector<int> expected(Events::kMaxHeldEvents - 2);
  std::iota(expected.begin(), expected.end(), 70 - static_cast<int>(expected.size()));
  EXPECT_EQ(flood, expected);
  ASSERT_TRUE(test.app->events().listen(other, "sorvel://drag-drop", 6));
  // The held event is delivered during listen, so it is the page's latest callback.
  EXPECT_EQ(other->callbacks().back().second["payload"], (Json{{"paths", {"/a.csv"}}}));
}

// The first call fails on the blank in the event name; the second has a valid name and fails on
// the missing handler.
TEST(Events, BadNamesAndArgumentsAreRefused) {
  TestApp test = services_app();
  auto bad_name =
      call(*test.app, "plugin:event|listen", {{"event", "open manual"}, {"handler", 1}}, test.page);
  EXPECT_EQ(bad_name.error,
            "Invalid event name \"open manual\": use letters, digits, \"-\", \"/\", \":\" and "
            "\"_\"");
  auto no_handler = call(*test.app, "plugin:event|listen", {{"event", "a"}}, test.page);
  EXPECT_EQ(no_handler.error,
            "invalid args `handler` for command `plugin:event|listen`: command "
            "plugin:event|listen missing required key handler");
}

struct WindowCase {
  const char* command;
  Json args;
  // What the fake window must have recorded; empty when the command is refused before it reaches
  // the window.
  std::vector<std::string> calls;
  const char* error;  // nullptr when the command succeeds
};

class WindowCommands : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowCommands, ReachTheWindowByLabel) {
  const WindowCase& param = GetParam();
  TestApp test = services_app();
  auto answer = call(*test.app, param.command, param.args, test.page);
  if (param.error == nullptr) {
    EXPECT_TRUE(answer.ok) << answer.error;
    // Window commands answer null, so the page learns only that they worked.
    EXPECT_TRUE(answer.value.is_null());
  } else {
    EXPECT_EQ(answer.error, param.error);
  }
  // Checked for refused commands too, which must leave the window untouched.
  EXPECT_EQ(test.runtime->main_window->calls, param.calls);
}

// A size is accepted both as plain width and height and wrapped in "Logical", and a null maximum
// size removes the limit. The last two cases fail at different stages: "center" is permitted but
// names a window that does not exist, while "close" is refused by the permission check, before any
// window is looked up.
INSTANTIATE_TEST_SUITE_P(
    Commands, WindowCommands,
    ::testing::Values(
        WindowCase{"plugin:window|set_size",
                   {{"label", "main"}, {"value", {{"width", 1200}, {"height", 186}}}},
                   {"size 1200x186"},
                   nullptr},
        WindowCase{"plugin:window|set_size",
                   {{"label", "main"}, {"value", {{"Logical", {{"width", 800}, {"height", 600}}}}}},
                   {"size 800x600"},
                   nullptr},
        WindowCase{"plugin:window|center", {{"label", "main"}}, {"center"}, nullptr},
        WindowCase{"plugin:window|set_position",
                   {{"label", "main"}, {"value", {{"x", 10}, {"y", 20}}}},
                   {"position 10,20"},
                   nullptr},
        WindowCase{"plugin:window|set_min_size",
                   {{"label", "main"}, {"value", {{"width", 300}, {"height", 200}}}},
                   {"min 300x200"},
                   nullptr},
        WindowCase{"plugin:window|set_max_size",
                   {{"label", "main"}, {"value", nullptr}},
                   {"max none"},
                   nullptr},
        WindowCase{"plugin:window|set_size",
                   {{"label", "main"}, {"value", {{"width", -5}, {"height", 10}}}},
                   {},
                   "invalid args `value` for command `plugin:window|set_size`: Expected a size "
                   "{width, height} of positive numbers of logical pixels"},
        WindowCase{"plugin:window|center", {{"label", "other"}}, {}, "Window \"other\" not found"},
        WindowCase{"plugin:window|close",
                   {{"label", "main"}},
                   {},
                   "plugin:window|close not allowed: the window \"main\" has no permission for "
                   "it"}),
    [](const auto& info) { return testing::case_name(info.index, info.param.command); });

// Each call breaks one condition: the calling page's window is not "main", the page is not local,
// or the command is not granted.
TEST(Permissions, OnlyLocalPagesOfTheWindowMainMayCall) {
  TestApp test = services_app();
  auto elsewhere = std::make_shared<FakePage>("other", true);
  auto remote = std::make_shared<FakePage>("main", false);
  // The argument names the window to act on. Permission depends on the window of the calling page,
  // so naming "main" here does not help a page of another window.
  Json args = {{"label", "main"}};
  EXPECT_EQ(call(*test.app, "plugin:window|center", args, elsewhere).error,
            "plugin:window|center not allowed: the window \"other\" has no permission for it");
  EXPECT_EQ(call(*test.app, "plugin:window|center", args, remote).error,
            "plugin:window|center not allowed: the window \"main\" has no permission for it");
  // This service does not exist, but the permission check comes first and decides the message.
  EXPECT_EQ(call(*test.app, "plugin:nothing|here", args, test.page).error,
            "plugin:nothing|here not allowed: the window \"main\" has no permission for it");
  EXPECT_TRUE(test.runtime->main_window->calls.empty());
}

TEST(DialogService, AnswersThePathOrNullAndPassesTheOptions) {
  TestApp test = services_app();
  test.runtime->dialog_answer = "/data/in.csv";
  // A brace list made only of name and value pairs becomes a JSON object, other lists become
  // arrays; hence the extra pair of braces around the single filter.
  Json args = {{"options",
                {{"defaultPath", "/data"},
                 {"multiple", false},
                 {"directory", false},
                 {"filters", {{{"name", "Data"}, {"extensions", {"csv", "xlsx"}}}}}}}};
  auto chosen = call(*test.app, "plugin:dialog|open", args, test.page);
  EXPECT_EQ(chosen.value, "/data/in.csv");
  EXPECT_EQ(test.runtime->dialog_options.default_path, "/data");
  ASSERT_EQ(test.runtime->dialog_options.filters.size(), 1u);
  EXPECT_THAT(test.runtime->dialog_options.filters[0].extensions, ElementsAre("csv", "xlsx"));

  // No chosen path stands for a cancelled dialog, which is a successful answer with null and not
  // an error. The call also shows that the options may be left out.
  test.runtime->dialog_answer.reset();
  auto cancelled = call(*test.app, "plugin:dialog|open", Json::object(), test.page);
  EXPECT_TRUE(cancelled.ok);
  EXPECT_TRUE(cancelled.value.is_null());

  // An unsupported option is refused with an error and not ignored, so the page does not wait for
  // a list it would never get.
  auto several =
      call(*test.app, "plugin:dialog|open", {{"options", {{"multiple", true}}}}, test.page);
  EXPECT_EQ(several.error,
            "The file dialog opens one file: `multiple` and `directory` are not supported");
}

struct ShellCase {
  std::string target;
  std::string uri;  // "" when refused
};

class ShellOpen : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellOpen, OpensWebAddressesAndFoldersOnly) {
  // The pattern matches everything, so each refusal in this list comes from the checks on the
  // target itself.
  auto uri = shell_open_uri(GetParam().target, ".*");
  if (GetParam().uri.empty()) {
    ASSERT_FALSE(uri.has_value()) << *uri;
    EXPECT_EQ(uri.error(), "Cannot open \"" + GetParam().target +
                               "\": only web addresses (http, https, mailto) and existing "
                               "folders can be opened");
  } else {
    ASSERT_TRUE(uri.has_value()) << uri.error();
    EXPECT_EQ(*uri, GetParam().uri);
  }
}

// Creates the folder, because only existing folders may be opened. The blanks in its name exercise
// the escaping: each becomes %20 in the address. The case below expects it under /tmp, so the
// tests need that as their temporary directory.
std::string temp_folder() {
  auto folder = std::filesystem::temp_directory_path() / "sorvel shell test";
  std::filesystem::create_directories(folder);
  return folder.string();
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ShellOpen,
    ::testing::Values(ShellCase{"https://example.com/support", "https://example.com/support"},
                      ShellCase{"HTTP://example.com", "HTTP://example.com"},
                      ShellCase{"mailto:help@example.com", "mailto:help@example.com"},
                      ShellCase{temp_folder(), "file:///tmp/sorvel%20shell%20test"},
                      ShellCase{"/bin/sh", ""}, ShellCase{"/no/such/folder", ""},
                      ShellCase{"relative/folder", ""}, ShellCase{"file:///tmp", ""},
                      ShellCase{"javascript:alert(1)", ""}, ShellCase{"https://", ""},
                      ShellCase{"https://exa mple.com", ""}, ShellCase{"", ""}),
    [](const auto& info) { return testing::case_name(info.index, info.param.target); });

TEST(ShellOpen, HandsTheCheckedAddressToTheRuntime) {
  TestApp test = services_app();
  EXPECT_TRUE(
      call(*test.app, "plugin:shell|open", {{"path", "https://example.com"}}, test.page).ok);
  EXPECT_FALSE(call(*test.app, "plugin:shell|open", {{"path", "/bin/sh"}}, test.page).ok);
  // Only the accepted address was handed over; the refused one left no trace in the runtime.
  EXPECT_THAT(test.runtime->opened, ElementsAre("https://example.com"));
}

TEST(ShellOpen, TheConfiguredPatternMustMatchToo) {
  // The address passes the built-in checks, so the configured pattern alone refuses it: both must
  // agree.
  EXPECT_FALSE(shell_open_uri("https://example.com", "^mailto:.*").has_value());
}

TEST(ProcessService, ExitAndRestartReachTheRuntime) {
  TestApp test = services_app();
  EXPECT_TRUE(call(*test.app, "plugin:process|restart", Json::object(), test.page).ok);
  // A restart is asked for with the path read when the App was built.
  EXPECT_EQ(test.runtime->restarted, test.app->executable_path());
  // A code that is not an integer is refused with an error; the next call shows that a valid one
  // reaches the runtime unchanged.
  EXPECT_EQ(call(*test.app, "plugin:process|exit", {{"code", "x"}}, test.page).error,
            "invalid args `code` for command `plugin:process|exit`: expected an integer exit code");
  EXPECT_TRUE(call(*test.app, "plugin:process|exit", {{"code", 3}}, test.page).ok);
  EXPECT_EQ(test.runtime->exit_code, 3);
}

// Submits a command as the page does; the future tells whether it was answered without an error.
std::future<bool> submit(TestApp& test, std::string command, Json args) {
  // Shared because the answer arrives later on a queue thread, after this function has returned:
  // the callback keeps the promise alive. It also lets the callback be copied, which a promise
  // cannot be.
  auto answered = std::make_shared<std::promise<bool>>();
  std::future<bool> answer = answered->get_future();
  test.app->submit_invoke(std::make_unique<Invoke>(
      std::move(command), std::move(args), test.page, [answered](InvokeAnswer reply) {
        // A promise accepts one value, so a second answer to the same command would throw here.
        answered->set_value(!std::holds_alternative<InvokeAnswer::Error>(reply.value));
      }));
  return answer;
}

// A service standing in for one that fails inside a command: it takes the invoke, as services
// do, and throws before answering.
class ThrowingStore final : public TableService<ThrowingStore> {
 public:
  // The part of the command between the prefix and the bar: "plugin:store|load" ends up in
  // no_memory.
  static constexpr std::string_view kName = "store";
  // The invoke is taken by value, so it is destroyed unanswered when the exception leaves.
  // handle_invoke then holds a null pointer and answers through its catcher.
  void no_memory(App&, std::unique_ptr<Invoke>) { throw std::bad_alloc(); }
  void broken(App&, std::unique_ptr<Invoke>) { throw std::runtime_error("the disk went away"); }
  static constexpr CommandDef<ThrowingStore> kCommands[] = {
      {"load", &ThrowingStore::no_memory},
      {"save", &ThrowingStore::broken},
  };
};

// A command that throws answers its page with what went wrong, through either queue, whether the
// handler had taken the invoke (a service) or not (the program's handler).
TEST(CommandFailures, AThrowingCommandAnswersWhatWentWrong) {
  Builder builder;
  builder.plugin(std::make_unique<ThrowingStore>());
  // The program's handler gets only a reference, so here the invoke still belongs to
  // handle_invoke, which can reject it directly. The "oom" argument selects which exception is
  // thrown.
  builder.invoke_handler([](App&, Invoke& invoke) -> bool {
    if (invoke.args().contains("oom")) throw std::bad_alloc();
    throw std::length_error("basic_string::_M_create");
  });
  TestApp test = make_test_app(std::move(builder));
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // The two store commands must be ones that the window "main" is permitted to call, or they would
  // be refused before the service is found. Running out of memory has its own wording; other
  // exceptions are reported with their own text.
  const Case cases[] = {
      {"plugin:store|load",
       {{"path", "settings.json"}},
       "Not enough memory to run plugin:store|load"},
      {"plugin:store|save", {{"rid", 1}}, "plugin:store|save failed: the disk went away"},
      {"call_backend", {{"oom", true}}, "Not enough memory to run call_backend"},
      {"call_backend", {{"fdata", "{}"}}, "call_backend failed: basic_string::_M_create"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.command);
    auto answer = call(*test.app, one.command, one.args, test.page);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, one.error);
    // The same through the queues the transports use.
    auto answered = std::make_shared<std::promise<std::string>>();
    auto future = answered->get_future();
    test.app->submit_invoke(
        std::make_unique<Invoke>(one.command, one.args, test.page, [answered](InvokeAnswer reply) {
          auto* error = std::get_if<InvokeAnswer::Error>(&reply.value);
          // A success is turned into a text that matches no expected error, so the comparison
          // below fails with a readable message.
          answered->set_value(error != nullptr ? error->message : "answered without error");
        }));
    // Waits for the queue thread to answer, which also keeps the cases from overlapping.
    EXPECT_EQ(future.get(), one.error);
  }
}

// The page's requests to the back end, sent back to back while platform commands run beside them:
// each takes a different time, the later ones less, so that any second runner would overtake.
TEST(CommandQueue, ProgramCommandsRunInTheOrderThePageSentThem) {
  constexpr int kCalls = 300;
  // The mutex and the list are declared before the application and so outlive it: its queue
  // threads, which use both, are joined when it is destroyed.
  std::mutex mutex;
  std::vector<int> order;
  Builder builder;
  builder.invoke_handler([&](App&, Invoke& invoke) {
    if (invoke.command() != "call_backend") return false;
    const int seq = invoke.args()["seq"].get<int>();
    // The wait falls from 240 to 0 microseconds over each seven commands: 300 % 7 is 6 for the
    // first, 294 % 7 is 0 for the seventh, then it starts again at 240.
    std::this_thread::sleep_for(std::chrono::microseconds((kCalls - seq) % 7 * 40));
    {
      std::lock_guard lock(mutex);
      // Recorded before the answer is sent, so the list is complete once all the answers are in.
      order.push_back(seq);
    }
    invoke.resolve(seq);
    return true;
  });
  TestApp test = make_test_app(std::move(builder));
  std::vector<std::future<bool>> answers;
  for (int seq = 0; seq < kCalls; ++seq) {
    answers.push_back(submit(test, "call_backend", {{"seq", seq}}));
    // Every third request is followed by a platform command, which goes to the other queue and
    // must not disturb the order.
    if (seq % 3 == 0) answers.push_back(submit(test, "plugin:event|emit", {{"event", "tick"}}));
  }
  // Waits for all the answers; only then may the list be read without the lock.
  for (auto& answer : answers) EXPECT_TRUE(answer.get());
  std::vector<int> sent(kCalls);
  std::iota(sent.begin(), sent.end(), 0);
  EXPECT_EQ(order, sent);
}

// A long request to the back end (a large file loading) runs on the program's own thread: the
// thread that submits it (the window's) goes on at once, and platform commands are answered
// while it runs.
TEST(CommandQueue, ALongRequestHoldsNeitherTheWindowNorPlatformCommands) {
  std::promise<void> release;
  // A shared future can be waited on through a const reference, which is how the handler uses it.
  const std::shared_future<void> released = release.get_future().share();
  std::promise<std::thread::id> ran_on;
  Builder builder;
  builder.invoke_handler([&](App&, Invoke& invoke) {
    if (invoke.command() != "call_backend") return false;
    // Tells the test that the request has started, and on which thread. A promise takes one value,
    // so the test may submit only one "call_backend".
    ran_on.set_value(std::this_thread::get_id());
    // Waits to be let go, for at most a few seconds so that a failure cannot hang the tests.
    released.wait_for(std::chrono::seconds(10));
    invoke.resolve(true);
    return true;
  });
  TestApp test = make_test_app(std::move(builder));
  std::future<bool> load = submit(test, "call_backend", {{"master_file", "big.csv"}});
  // get() waits until the handler is running, so what follows happens while the long request is
  // under way.
  EXPECT_NE(ran_on.get_future().get(), std::this_thread::get_id());
  std::future<bool> emit = submit(test, "plugin:event|emit", {{"event", "tick"}});
  // The limit is shorter than the handler's ten seconds: a platform command stuck behind the long
  // request would miss it.
  ASSERT_EQ(emit.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(emit.get());
  // A wait of zero only asks for the state: the long request must still be unanswered, which shows
  // that the platform command overtook it.
  EXPECT_EQ(load.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  release.set_value();
  EXPECT_TRUE(load.get());
}

}  // namespace
}  // namespace host
