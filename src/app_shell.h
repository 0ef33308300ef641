#pragma once
// The application shell: the program's three hooks on the host and the start-up of the
// application context. main() lives in main.cpp beside them.
#include <string_view>

#include "host/app.h"

// Builds the application menu and registers the back end's state. Runs once, at start.
host::Result<void> setup_app(host::App& app);
// Answers one menu event by its item id.
void handle_menu_event(host::App& app, std::string_view id);
host::Result<void> emit_open_about(host::App& app);
// The bridge from the page to the back end: answers "call_backend"; false for any other name.
bool dispatch_command(host::App& app, host::Invoke& invoke);
// Builds the application context (run on the start-up thread).
host::Result<host::AppContext> context_thread_body();
