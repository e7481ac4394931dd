#include "shell/desktop/desktop.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <variant>

#include "commands/command_arguments.h"
#include "messages/events.h"
#include "platform/log/log.h"
#include "shell/bridge/page_messages.h"
#include "shell/desktop/scheme_handler.h"
#include "shell/desktop/shell_operations.h"
#include "shell/log_targets.h"
#include "shell/main_thread.h"
#include "shell/process_exit.h"
#include "shell/test_probe.h"
#include "wire/json_writer.h"

namespace tabulon::shell::desktop {
namespace {

bool setting_is_one(const char* name) {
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

  std::vector<bridge::PageId> open_pages() const override {
    std::lock_guard lock(desktop_->table_mutex_);
    std::vector<bridge::PageId> pages;
    for (const TableEntry& entry : desktop_->table_) pages.push_back(entry.page);
    return pages;
  }

  wire::Expected<void, std::string> send(bridge::PageId page, bridge::OutgoingMessage message) override {
    if (!outboxes_.push(page, std::move(message))) return {};
    if (!main_thread::post([this, page] { hand_over(page); })) {
      return wire::unexpected(std::string("the event loop has ended"));
    }
    return {};
  }

  wire::Expected<void, std::string> send_text(bridge::PageId page, std::string text) {
    return send(page, bridge::OutgoingMessage{std::move(text), nullptr, {}});
  }

  // The page has gone (closed or reloaded): nothing more is handed to it.
  void forget(bridge::PageId page) { outboxes_.forget(page); }

 private:
  // Main thread: gives the page what waits for it, unless it still holds a batch.
  void hand_over(bridge::PageId page) {
    std::vector<bridge::OutgoingMessage> batch = outboxes_.take(page);
    if (batch.empty()) return;
    for (const auto& window : desktop_->windows_) {
      if (window->alive() && window->page() == page) {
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

// The channels of one call: each message carries its index, the end marker the next one.
class Desktop::PageChannels : public commands::ChannelHost {
 public:
  PageChannels(std::shared_ptr<Pages> pages, bridge::PageId page) : pages_(std::move(pages)), page_(page) {}

  bool send(std::uint32_t channel, std::string json) override {
    // A closed or reloaded page has left the table: its callbacks are gone with it.
    const std::vector<bridge::PageId> open = pages_->open_pages();
    if (std::find(open.begin(), open.end(), page_) == open.end()) return false;
    wire::JsonWriter w;
    w.begin_object().key("index").unsigned_integer(next_index(channel)).key("message").raw(json).end_object();
    return pages_->send_text(page_, bridge::callback_message(channel, w.text())).has_value();
  }

  void end(std::uint32_t channel) override {
    wire::JsonWriter w;
    w.begin_object().key("index").unsigned_integer(next_index(channel)).key("end").boolean(true).end_object();
    (void)pages_->send_text(page_, bridge::callback_message(channel, w.text()));
  }

 private:
  std::uint32_t next_index(std::uint32_t channel) {
    std::lock_guard lock(mutex_);
    return next_[channel]++;
  }

  std::shared_ptr<Pages> pages_;
  bridge::PageId page_;
  std::mutex mutex_;
  std::map<std::uint32_t, std::uint32_t> next_;
};

std::shared_ptr<Desktop> Desktop::create(AppContext context, AppHandle& app, DesktopSettings settings) {
  std::shared_ptr<Desktop> desktop(new Desktop(std::move(context), app, settings));
  app.events = desktop->event_host_;
  desktop->app_.events = desktop->event_host_;
  return desktop;
}

Desktop::Desktop(AppContext context, AppHandle app, DesktopSettings settings)
    : context_(std::move(context)),
      app_(std::move(app)),
      settings_(settings),
      listeners_(std::make_shared<bridge::ListenerRegistry>()) {
  pages_ = std::make_shared<Pages>(*this);
  event_host_ = std::make_shared<bridge::PageEventHost>(listeners_, pages_);
}

Desktop::~Desktop() {
  windows_.clear();
  if (web_context_ != nullptr) g_object_unref(web_context_);
  if (application_ != nullptr) g_object_unref(application_);
}

int Desktop::run(SetupStep setup, SecondInstance on_second_instance) {
  setup_ = std::move(setup);
  on_second_instance_ = std::move(on_second_instance);
  application_ = gtk_application_new(context_.config.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(application_, "command-line", G_CALLBACK(on_command_line), this);
  main_thread::attach();
  char program[] = "tabulon";
  char* argv[] = {program, nullptr};  // the program reads no arguments of its own
  const int status = g_application_run(G_APPLICATION(application_), 1, argv);
  main_thread::detach();
  return exit_requested_ ? exit_code_.load() : status;
}

int Desktop::on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self_pointer) {
  auto* self = static_cast<Desktop*>(self_pointer);
  if (g_application_command_line_get_is_remote(line)) {
    std::vector<std::string> arguments;
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(line, &argc);
    for (gint i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
    g_strfreev(argv);
    const gchar* cwd = g_application_command_line_get_cwd(line);
    probe::record("second-instance", "-");
    if (self->on_second_instance_) self->on_second_instance_(*self, std::move(arguments), cwd != nullptr ? cwd : "");
    return 0;
  }
  if (self->started_) return 0;
  self->started_ = true;
  self->create_start_windows();
  if (self->setup_) self->setup_(*self);
  return 0;
}

void Desktop::create_start_windows() {
  g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new_ephemeral();
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  register_page_scheme(web_context_, *context_.assets);
  if (settings_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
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

WebWindow& Desktop::add_window(const config::WindowConfig& config, std::string title) {
  WebWindowEvents events;
  events.message = [this](bridge::PageId page, const std::string& label, bool own_page, std::string text) {
    on_page_message(page, label, own_page, std::move(text));
  };
  events.page_changed = [this](bridge::PageId old_page, bridge::PageId) {
    listeners_->forget_page(old_page);
    pages_->forget(old_page);
    publish_table();
  };
  events.destroyed = [this](bridge::PageId page, const std::string&) {
    listeners_->forget_page(page);
    pages_->forget(page);
    publish_table();
    // The object goes after GTK has finished destroying its widgets.
    main_thread::post([this] { std::erase_if(windows_, [](const auto& w) { return !w->alive(); }); });
  };
  windows_.push_back(std::make_unique<WebWindow>(application_, web_context_, config, std::move(title), context_.icon,
                                                 WebViewOptions{settings_.devtools, settings_.automation},
                                                 std::move(events)));
  g_signal_connect(windows_.back()->view(), "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
                     log::error(kShellTarget, "a page's web process ended", {{"reason", std::to_string(reason)}});
                   }),
                   nullptr);
  publish_table();
  return *windows_.back();
}

GtkWindow* Desktop::gtk_window_of(std::string_view label) const {
  const WebWindow* window = find_window(label);
  return window != nullptr ? window->gtk_window() : nullptr;
}

WebWindow* Desktop::find_window(std::string_view label) const {
  for (const auto& window : windows_) {
    if (window->alive() && window->label() == label) return window.get();
  }
  return nullptr;
}

void Desktop::publish_table() {
  std::lock_guard lock(table_mutex_);
  table_.clear();
  for (const auto& window : windows_) {
    if (window->alive()) table_.push_back({window->label(), window->page()});
  }
}

std::vector<std::string> Desktop::window_labels() const {
  std::lock_guard lock(table_mutex_);
  std::vector<std::string> labels;
  for (const TableEntry& entry : table_) labels.push_back(entry.label);
  return labels;
}

wire::Expected<void, std::string> Desktop::close_window(std::string_view label) {
  if (!main_thread::post([this, label = std::string(label)] {
        if (WebWindow* window = find_window(label)) window->close_request();
      })) {
    return wire::unexpected(std::string("the event loop has ended"));
  }
  return {};
}

wire::Expected<void, std::string> Desktop::focus_window(std::string_view label) {
  if (!main_thread::post([this, label = std::string(label)] {
        if (WebWindow* window = find_window(label)) window->focus();
      })) {
    return wire::unexpected(std::string("the event loop has ended"));
  }
  return {};
}

void Desktop::request_exit(int code) {
  exit_code_ = code;
  exit_requested_ = true;
  probe::record("exit-requested", "-", std::to_string(code));
  drain_log();
  GApplication* application = G_APPLICATION(application_);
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

wire::Expected<void, std::string> Desktop::build_window(const config::WindowConfig& config, std::string title) {
  const auto built = main_thread::call([&]() -> bool {
    if (web_context_ == nullptr) return false;
    WebWindow& window = add_window(config, std::move(title));
    window.show();
    window.load_page(config.url);
    return true;
  });
  if (!built) return wire::unexpected(std::string("the event loop has ended"));
  if (!*built) return wire::unexpected(std::string("the application has not started its windows"));
  return {};
}

void Desktop::reply(bridge::PageId page, std::uint32_t id, bool ok, std::string value_json) {
  // Once the event loop has ended there is no page left to answer.
  (void)pages_->send_text(page, bridge::reply_message(id, ok, value_json));
}

void Desktop::on_page_message(bridge::PageId page, const std::string& label, bool own_page, std::string text) {
  if (!own_page) {
    log::warn(kShellTarget, "dropped a bridge message from a page that is not one of the program's own",
              {{"window", label}});
    return;
  }
  auto parsed = bridge::parse_page_message(text);
  if (!parsed) {
    const bridge::Refusal& refusal = parsed.error();
    log::warn(kShellTarget, "refused a malformed bridge message", {{"window", label}, {"reason", refusal.reason}});
    if (refusal.reply_id) reply(page, *refusal.reply_id, false, wire::json_string(refusal.reason));
    return;
  }
  const config::PermissionTable& permissions = *context_.permissions;
  std::visit(
      [&](auto& message) {
        using M = std::decay_t<decltype(message)>;
        if constexpr (std::is_same_v<M, bridge::InvokeMessage>) {
          probe::record("invoke", label, message.cmd);
          if (message.cmd.starts_with(config::kShellOperationPrefix)) {
            auto allowed = permissions.check(message.cmd, label, label, true);
            if (!allowed) return reply(page, message.id, false, wire::json_string(allowed.error()));
            WebWindow* window = nullptr;
            for (const auto& w : windows_) {
              if (w->alive() && w->page() == page) window = w.get();
            }
            if (window == nullptr) return;
            auto result = run_shell_operation(*window, context_, message.cmd, message.payload);
            if (result) return reply(page, message.id, true, std::move(*result));
            return reply(page, message.id, false, wire::json_string(result.error()));
          }
          // The responder's sink answers once; a call released unanswered is answered here.
          struct Answer {
            Answer(std::shared_ptr<Pages> p, bridge::PageId pg, std::uint32_t i, std::string c)
                : pages(std::move(p)), page(pg), id(i), command(std::move(c)) {}
            Answer(const Answer&) = delete;
            Answer& operator=(const Answer&) = delete;
            ~Answer() {
              if (!answered) {
                // Once the event loop has ended there is no page left to answer.
                (void)pages->send_text(page, bridge::reply_message(id, false, wire::json_string("command " + command + " ended without an answer")));
              }
            }
            std::shared_ptr<Pages> pages;
            bridge::PageId page;
            std::uint32_t id;
            std::string command;
            bool answered = false;
          };
          auto answer = std::make_shared<Answer>(pages_, page, message.id, message.cmd);
          commands::Responder responder([answer](commands::Reply r) {
            answer->answered = true;
            (void)answer->pages->send_text(answer->page, bridge::reply_message(answer->id, r.ok, r.json));
          });
          const std::string command = message.cmd;
          commands::InvokeCall call{command, std::move(message.payload), commands::CallingWindow{label},
                                    std::move(responder), std::make_shared<PageChannels>(pages_, page)};
          const auto outcome = dispatch_ ? dispatch_(std::move(call)) : commands::DispatchOutcome::NotHandled;
          if (outcome == commands::DispatchOutcome::NotHandled && !answer->answered) {
            answer->answered = true;
            reply(page, message.id, false, wire::json_string(commands::command_not_found_text(command)));
          }
        } else if constexpr (std::is_same_v<M, bridge::ListenMessage>) {
          // A refusal fails the page's promise with its reason; the log keeps a line of it too.
          auto allowed = permissions.check("plugin:event|listen", label, label, true);
          if (allowed && !messages::is_legal_event_name(message.event)) {
            allowed = wire::unexpected(messages::EmitError::illegal_name(message.event).display());
          }
          if (!allowed) {
            log::warn(kShellTarget, "refused an event listener", {{"window", label}, {"event", message.event}});
            if (message.id) reply(page, *message.id, false, wire::json_string(allowed.error()));
            return;
          }
          probe::record("listen", label, message.event);
          listeners_->listen(page, message.event, message.handler);
          if (message.id) reply(page, *message.id, true, "null");
        } else if constexpr (std::is_same_v<M, bridge::UnlistenMessage>) {
          listeners_->unlisten(page, message.event, message.handler);
        } else if constexpr (std::is_same_v<M, bridge::EmitMessage>) {
          if (!permissions.check("plugin:event|emit", label, label, true) ||
              !messages::is_legal_event_name(message.event)) {
            log::warn(kShellTarget, "refused an event from a page", {{"window", label}, {"event", message.event}});
            return;
          }
          const std::string payload = message.payload.dump(-1, ' ', false, wire::Json::error_handler_t::replace);
          // A page's event reaches the back end only once the pages have it; the back end
          // registers no listeners, so its delivery cannot fail.
          if (event_host_->deliver_to_pages(message.event, payload)) {
            (void)event_host_->deliver_to_backend(message.event, payload);
          }
        }
      },
      *parsed);
}

}  // namespace tabulon::shell::desktop
