/*
 * Runs the GTK application: creates the web windows, carries messages between them and the bridge,
 * and ends the process with the requested code. Window objects are handled on the main thread;
 * other threads reach them by posting work there, or read a table of labels and pages kept under a
 * mutex. A message from a page goes to the router, while replies and events wait in that page's
 * outbox until handed over in a batch. Closing the main window passes through a close guard, whose
 * question, save and close are wired here. create() must come before run(), which blocks until the
 * loop ends.
 */
#include "shell/desktop/desktop.h"

#include <algorithm>
#include <cstdlib>

#include "model/recorded_measurements.h"
#include "platform/log/log.h"
#include "shell/desktop/close_question.h"
#include "shell/desktop/probe_pictures.h"
#include "shell/desktop/scheme_handler.h"
#include "shell/desktop/shell_operations.h"
#include "shell/log_targets.h"
#include "shell/main_thread.h"
#include "shell/process_exit.h"
#include "shell/test_probe.h"

namespace tabulon::shell::desktop {
namespace {

bool setting_is_one(const char* name) {
  // Just the exact text "1" turns a setting on: an unset variable, "true" or "01" leaves it off.
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

DesktopSettings desktop_settings_from_environment() {
  return DesktopSettings{setting_is_one("TABULON_DEVTOOLS"), setting_is_one("TABULON_AUTOMATION")};
}

// The pages as the event host and the replies reach them: each page's messages wait in its outbox
// and go to the page in batches on the main thread, the next batch once the page has taken the last.
class Desktop::Pages : public bridge::PageSink {
 public:
  explicit Pages(Desktop& desktop) : desktop_(&desktop) {}

  // Reads the published table instead of windows_, so a caller on another thread doesn't touch the
  // window list while the main thread changes it.
  std::vector<bridge::PageId> open_pages() const override {
    std::lock_guard lock(desktop_->table_mutex_);
    std::vector<bridge::PageId> pages;
    for (const TableEntry& entry : desktop_->table_) pages.push_back(entry.page);
    return pages;
  }

  // When push returns false no hand-over is posted and the send still counts as done. The error
  // means the message was queued but no main thread is left to deliver it.
  base::Expected<void, std::string> send(bridge::PageId page, bridge::OutgoingMessage message) override {
    if (!outboxes_.push(page, std::move(message))) return {};
    if (!main_thread::post([this, page] { hand_over(page); })) {
      return base::unexpected(std::string("the event loop has ended"));
    }
    return {};
  }

  // The page has gone (closed or reloaded): nothing more is handed to it.
  void forget(bridge::PageId page) { outboxes_.forget(page); }

  std::uint64_t mark(bridge::PageId page) const { return outboxes_.mark(page); }
  std::optional<std::chrono::steady_clock::time_point> taken_at(bridge::PageId page, std::uint64_t mark,
                                                                std::chrono::steady_clock::time_point deadline) {
    return outboxes_.taken_at(page, mark, deadline);
  }

 private:
  // Main thread: gives the page what waits for it, unless it still holds a batch.
  void hand_over(bridge::PageId page) {
    // Comes back empty when nothing waits or the page still holds a batch, so a surplus hand-over
    // does nothing.
    std::vector<bridge::OutgoingMessage> batch = outboxes_.take(page);
    if (batch.empty()) return;
    for (const auto& window : desktop_->windows_) {
      if (window->alive() && window->page() == page) {
        // The callback closes the loop: once the page has taken this batch, hand_over runs again
        // if taken() says so, and messages pushed in the meantime go out together in the next one.
        window->send(std::move(batch), [this, page] {
          if (outboxes_.taken(page)) hand_over(page);
        });
        return;
      }
    }
    outboxes_.forget(page);  // the page is gone: nothing to deliver to
  }

  Desktop* desktop_;  // the desktop lives until the process ends
  bridge::PageOutboxes outboxes_;
};

std::shared_ptr<Desktop> Desktop::create(AppContext context, AppHandle& app, DesktopSettings settings) {
  std::shared_ptr<Desktop> desktop(new Desktop(std::move(context), app, settings));
  // The constructor copied the handle before the event host existed, so the caller's handle and
  // the desktop's own copy must each be given it. Setting just one would leave the other without
  // events.
  app.events = desktop->event_host_;
  desktop->app_.events = desktop->event_host_;
  return desktop;
}

// The event host and the router get the same registry and the same pages, so events and replies
// for a page go through one outbox and forgetting a page clears it for both.
Desktop::Desktop(AppContext context, AppHandle app, DesktopSettings settings)
    : context_(std::move(context)),
      app_(std::move(app)),
      settings_(settings),
      listeners_(std::make_shared<bridge::ListenerRegistry>()),
      pages_(std::make_shared<Pages>(*this)),
      event_host_(std::make_shared<bridge::PageEventHost>(listeners_, pages_)),
      router_(*context_.permissions, listeners_, pages_, event_host_,
              [this](bridge::PageId page, std::string_view operation, const wire::Json& payload) {
                return run_shell_operation_on(page, operation, payload);
              }) {}

// The three callbacks are stored before the loop starts because on_command_line calls them from
// inside g_application_run. Posting to the main thread is bracketed by attach and detach, after
// which callers are told that the event loop has ended.
int Desktop::run(SetupStep setup, SecondInstance on_second_instance, FirstInstance on_first_instance) {
  setup_ = std::move(setup);
  on_second_instance_ = std::move(on_second_instance);
  on_first_instance_ = std::move(on_first_instance);
  application_.reset(gtk_application_new(context_.config.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  g_signal_connect(application_.get(), "command-line", G_CALLBACK(on_command_line), this);
  main_thread::attach();
  char program[] = "tabulon";
  char* argv[] = {program, nullptr};  // the program reads no arguments of its own
  const int status = g_application_run(G_APPLICATION(application_.get()), 1, argv);
  main_thread::detach();
  // g_application_quit takes no status, so a requested code travels in exit_code_ and wins over
  // what the loop returned.
  return exit_requested_ ? exit_code_.load() : status;
}

// Runs in the first instance for its own start and again for each later launch, which GApplication
// forwards here. A forwarded launch goes to the second-instance callback and creates no window
// here; the value returned becomes the exit status of the launch that sent it.
int Desktop::on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self_pointer) {
  auto* self = static_cast<Desktop*>(self_pointer);
  if (g_application_command_line_get_is_remote(line)) {
    // Copied into strings the callback can own, since g_auto frees the argument array when this
    // block ends.
    std::vector<std::string> arguments;
    gint argc = 0;
    g_auto(GStrv) argv = g_application_command_line_get_arguments(line, &argc);
    for (gint i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
    const gchar* cwd = g_application_command_line_get_cwd(line);
    probe::record("second-instance", "-");
    if (self->on_second_instance_) self->on_second_instance_(*self, std::move(arguments), cwd != nullptr ? cwd : "");
    return 0;
  }
  if (self->started_) return 0;
  self->started_ = true;
  if (self->on_first_instance_) {
    // Having a value is what ends the start, not its being non-zero: a returned 0 also stops here
    // with status 0, and an empty optional goes on to the windows.
    if (const std::optional<int> code = self->on_first_instance_()) {
      self->exit_code_ = *code;
      self->exit_requested_ = true;
      return *code;  // no window holds the application, so the event loop ends here
    }
  }
  self->create_start_windows();
  // Runs after the start windows exist, so setup can already find them by label.
  if (self->setup_) self->setup_(*self);
  return 0;
}

void Desktop::create_start_windows() {
  // An ephemeral data manager keeps website data in memory, so cookies and page storage don't
  // outlive the process. The page scheme is registered on this context before any window loads a
  // page through it.
  g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new_ephemeral();
  web_context_.reset(webkit_web_context_new_with_website_data_manager(data));
  register_page_scheme(web_context_.get(), *context_.assets);
  if (settings_.automation) {
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    g_signal_connect(web_context_.get(), "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       // An automation session is given an existing view instead of a new one: the
                       // main window's, or the splash screen's while there is no main window. With
                       // neither it gets null.
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                          auto* desktop = static_cast<Desktop*>(self);
                                          WebWindow* window = desktop->find_window("main");
                                          if (window == nullptr) window = desktop->find_window("splashscreen");
                                          return window != nullptr ? window->view() : nullptr;
                                        }),
                                        self);
                     }),
                     this);
  }
  for (const config::WindowConfig& config : context_.config.windows) {
    if (!config.create) continue;
    WebWindow& window = add_window(config, config.title);
    window.show();
    window.load_page(config.url);
  }
}

// Must run on the main thread. The events are filled in first because the window takes them over
// in its constructor, and the table is published once the window is in the list.
WebWindow& Desktop::add_window(const config::WindowConfig& config, std::string title) {
  WebWindowEvents events;
  events.message = [this](bridge::PageId page, const std::string& label, bool own_page, std::string text) {
    router_.on_message(bridge::PostingPage{page, label, own_page}, std::move(text));
  };
  // A reload gives the window a new page id, so the old page's listeners, router state and waiting
  // messages are dropped before the table is rebuilt from the windows' current pages.
  events.page_changed = [this](bridge::PageId old_page, bridge::PageId) {
    listeners_->forget_page(old_page);
    router_.forget_page(old_page);
    pages_->forget(old_page);
    publish_table();
  };
  if (config.label == "main") {
    // Just the main window gets this hook, so other windows close without the question about
    // unsaved measurements.
    events.may_close = [this](const std::string&) { return main_close_guard().close_requested(); };
  }
  events.destroyed = [this](bridge::PageId page, const std::string&) {
    listeners_->forget_page(page);
    router_.forget_page(page);
    pages_->forget(page);
    publish_table();
    // The object goes after GTK has finished destroying its widgets.
    main_thread::post([this] { std::erase_if(windows_, [](const auto& w) { return !w->alive(); }); });
  };
  windows_.push_back(std::make_unique<WebWindow>(application_.get(), web_context_.get(), config, std::move(title),
                                                 context_.icon, WebViewOptions{settings_.devtools, settings_.automation,
                                                                probe::enabled() ? probe_delivery_observer() : nullptr},
                                                 std::move(events)));
  publish_table();
  // The list holds pointers, so this reference stays good when later windows make the vector grow;
  // it ends when the window is destroyed and erased.
  return *windows_.back();
}

GtkWindow* Desktop::gtk_window_of(std::string_view label) const {
  const WebWindow* window = find_window(label);
  return window != nullptr ? window->gtk_window() : nullptr;
}

WebWindow* Desktop::find_window(std::string_view label) const {
  for (const auto& window : windows_) {
    // A destroyed window stays in the list until the posted erase runs. Skipping it keeps a dead
    // entry from hiding a live window with the same label.
    if (window->alive() && window->label() == label) return window.get();
  }
  return nullptr;
}

namespace {

const char* answer_name(CloseAnswer answer) {
  switch (answer) {
    case CloseAnswer::Save: return "save";
    case CloseAnswer::Discard: return "discard";
    case CloseAnswer::GoBack: return "go-back";
  }
  return "";
}

// The save the close question started answers exactly once: with the command's reply, or as failed
// when the call is let go unanswered (the guard would otherwise wait for good).
class SaveAnswer {
 public:
  explicit SaveAnswer(std::function<void(SaveOutcome)> deliver) : deliver_(std::move(deliver)) {}
  // A copy would carry its own answered_ flag, and its destructor could deliver a second outcome.
  SaveAnswer(const SaveAnswer&) = delete;
  SaveAnswer& operator=(const SaveAnswer&) = delete;
  ~SaveAnswer() {
    if (!answered_) deliver_({SaveOutcome::Kind::Failed, "command record_measurements_to_csv ended without an answer"});
  }
  void answer(const commands::Reply& reply) {
    if (answered_) return;
    answered_ = true;
    deliver_(save_outcome(reply));
  }

 private:
  std::function<void(SaveOutcome)> deliver_;
  bool answered_ = false;
};

}  // namespace

// Built on the first close request and kept, since the guard's state must last from one request to
// the next: a second request while the question is open has to find it in Asking.
CloseGuard& Desktop::main_close_guard() {
  if (main_close_guard_) return *main_close_guard_;
  CloseGuard::Hooks hooks;
  hooks.unsaved = [this]() -> std::size_t {
    // Published by the records under the model lock, which the main thread never takes.
    const auto unsaved = app_.state->try_get<model::UnsavedMeasurements>();
    // With no such record in the state the count is 0, and the guard lets the window close without
    // asking.
    return unsaved ? unsaved->count() : 0;
  };
  hooks.ask = [this](std::size_t unsaved) {
    log::info(kShellTarget, "closing the main window waits for the operator: recorded measurements are not saved",
              {{"unsaved", std::to_string(unsaved)}});
    probe::record("close-question", "main", std::to_string(unsaved));
    ask_before_closing(gtk_window_of("main"), unsaved, [this](CloseAnswer answer) {
      probe::record("close-answer", "main", answer_name(answer));
      if (answer == CloseAnswer::Discard) log::info(kShellTarget, "the main window closes without saving the recorded measurements");
      main_close_guard_->answered(answer);
    });
  };
  hooks.save = [this] { save_before_closing(); };
  hooks.close = [this] {
    // Looked up by label at the time of the call, as the window may have gone while the question
    // or the save was open.
    if (WebWindow* window = find_window("main")) window->destroy();
  };
  hooks.report = [this](const std::string& error) {
    probe::record("close-save-failed", "main", error);
    report_save_failure(gtk_window_of("main"), error);
  };
  main_close_guard_ = std::make_unique<CloseGuard>(std::move(hooks));
  return *main_close_guard_;
}

void Desktop::save_before_closing() {
  // "Save to CSV" as the main page invokes it, with the same window and access rules.
  auto answer = std::make_shared<SaveAnswer>([this](SaveOutcome outcome) {
    probe::record("close-save", "main", outcome.kind == SaveOutcome::Kind::Saved ? "saved"
                                        : outcome.kind == SaveOutcome::Kind::Cancelled ? "cancelled" : "failed");
    // Nothing to do once the event loop has ended.
    (void)main_thread::post([this, outcome = std::move(outcome)] { main_close_guard_->saved(outcome); });
  });
  commands::InvokeCall call;
  call.command = "record_measurements_to_csv";
  call.payload = wire::Json::object();
  call.window = commands::CallingWindow{"main"};
  call.responder = commands::Responder([answer](commands::Reply reply) { answer->answer(reply); });
  if (dispatch_) (void)dispatch_(std::move(call));  // a call not taken is let go, and answers as failed
}

// Rebuilds the whole table from the live windows. Call it after any change to the list or to a
// window's page, or open_pages, note_sent and window_labels go on answering with the old state.
void Desktop::publish_table() {
  std::lock_guard lock(table_mutex_);
  table_.clear();
  for (const auto& window : windows_) {
    if (window->alive()) table_.push_back({window->label(), window->page()});
  }
}

// Marks what has been sent to the window's page so far and returns a function that later tells
// when the page took it. The deadline counts from this call, not from when the function runs: with
// a bound of 200 ms and a call at 1000 ms it is 1200 ms. Without a time from the outbox, the
// moment of asking is returned.
Desktop::TakenAt Desktop::note_sent(std::string_view label, std::chrono::milliseconds bound) {
  const auto noted = std::chrono::steady_clock::now();
  std::optional<bridge::PageId> page;
  {
    std::lock_guard lock(table_mutex_);
    for (const TableEntry& entry : table_) {
      if (entry.label == label) page = entry.page;
    }
  }
  const std::uint64_t mark = page ? pages_->mark(*page) : 0;
  if (mark == 0) return [noted] { return noted; };  // nothing sent to that page: nothing to wait for
  // Holds pages_ itself and not the desktop, so the outboxes stay alive as long as the returned
  // function does.
  return [pages = pages_, page = *page, mark, noted, bound] {
    const auto at = pages->taken_at(page, mark, noted + bound);
    return at.value_or(std::chrono::steady_clock::now());
  };
}

std::vector<std::string> Desktop::window_labels() const {
  std::lock_guard lock(table_mutex_);
  std::vector<std::string> labels;
  for (const TableEntry& entry : table_) labels.push_back(entry.label);
  return labels;
}

// Success means the request was posted, not that a window closed; an unknown label is passed over
// silently. The label is copied because the caller's view may be gone when the post runs.
base::Expected<void, std::string> Desktop::close_window(std::string_view label) {
  if (!main_thread::post([this, label = std::string(label)] {
        if (WebWindow* window = find_window(label)) window->close_request();
      })) {
    return base::unexpected(std::string("the event loop has ended"));
  }
  return {};
}

base::Expected<void, std::string> Desktop::focus_window(std::string_view label) {
  if (!main_thread::post([this, label = std::string(label)] {
        if (WebWindow* window = find_window(label)) window->focus();
      })) {
    return base::unexpected(std::string("the event loop has ended"));
  }
  return {};
}

void Desktop::request_exit(int code) {
  // The code is stored before the flag because run() tests the flag first and then reads the code.
  exit_code_ = code;
  exit_requested_ = true;
  probe::record("exit-requested", "-", std::to_string(code));
  // Drained before the quit is posted, and so also before end_process on the path where no loop is
  // left to quit.
  drain_log();
  GApplication* application = G_APPLICATION(application_.get());
  // A window's close request runs on an idle of its own; the exit comes after the closes asked
  // for before it, so it waits behind them at a lower priority.
  if (!main_thread::post([application] {
        g_idle_add_full(G_PRIORITY_LOW, [](gpointer app) {
          g_application_quit(G_APPLICATION(app));
          return G_SOURCE_REMOVE;
        }, application, nullptr);
      })) {
    end_process(code);
  }
}

base::Expected<void, std::string> Desktop::build_window(const config::WindowConfig& config, std::string title) {
  // The lambda captures the caller's config and title by reference, so this must stay a call that
  // returns its result, not a post. The result has two layers: empty when the loop has ended,
  // false when create_start_windows has not yet made the web context.
  const auto built = main_thread::call([&]() -> bool {
    if (web_context_ == nullptr) return false;
    WebWindow& window = add_window(config, std::move(title));
    window.show();
    window.load_page(config.url);
    return true;
  });
  if (!built) return base::unexpected(std::string("the event loop has ended"));
  if (!*built) return base::unexpected(std::string("the application has not started its windows"));
  return {};
}

std::optional<base::Expected<std::string, std::string>> Desktop::run_shell_operation_on(bridge::PageId page,
                                                                                          std::string_view operation,
                                                                                          const wire::Json& payload) {
  for (const auto& window : windows_) {
    if (window->alive() && window->page() == page) return run_shell_operation(*window, context_, operation, payload);
  }
  // No live window shows this page any more, for instance because it closed or reloaded after
  // posting the request.
  return std::nullopt;
}

}  // namespace tabulon::shell::desktop
