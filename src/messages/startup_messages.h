// What the splash page hears about the start-up: the step that is running (the "splash-screen-status"
// event) and, when a step fails, the error object that splashscreen_ready rejects with. Also the
// start-up steps' own failure value, whose display text goes to the log.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "messages/app_handle.h"
#include "messages/events.h"
#include "wire/codec.h"

namespace tabulon::messages {

// The desktop framework named in the display text of a framework failure.
inline constexpr std::string_view kFrameworkName = "GTK";

// {"status":"initDatabase"} …; the page starts at Empty, which the back end never sends.
enum class SplashScreenStatus { Empty, InitDatabase, InitModel, Launching };
// A report: the splash page shows each step in turn.
constexpr BoundEvent bound_event(wire::Tag<SplashScreenStatus>) { return {"splash-screen-status", EventKind::Report}; }

// The three kinds a start-up step can fail with, in declaration order.
enum class StartupErrorKind { FrameworkRuntime, Io, Db };

// The error value of splashscreen_ready: {"type":"frameworkRuntime"|"io"|"db","message":"…"}.
struct ApplicationInitError {
  StartupErrorKind kind = StartupErrorKind::FrameworkRuntime;
  std::string message;

  bool operator==(const ApplicationInitError&) const = default;
};

// The failure of one start-up step; it never crosses to the pages. `source` is the display text of
// the underlying error (framework, file system or database).
struct StartupFailure {
  StartupErrorKind kind = StartupErrorKind::FrameworkRuntime;
  std::string context;  // names the step that failed
  std::string source;

  static StartupFailure framework_runtime(std::string context, std::string source) {
    return {StartupErrorKind::FrameworkRuntime, std::move(context), std::move(source)};
  }
  static StartupFailure io(std::string context, std::string source) {
    return {StartupErrorKind::Io, std::move(context), std::move(source)};
  }
  static StartupFailure db(std::string context, std::string source) {
    return {StartupErrorKind::Db, std::move(context), std::move(source)};
  }

  bool operator==(const StartupFailure&) const = default;
};

// The page's error for a failed step: "context. source", or "context, source" for a database failure.
ApplicationInitError application_init_error_from(const StartupFailure& failure);

// The error object handed back to the splash page, as compact JSON text with the tag first.
std::string serialize_application_init_error(const ApplicationInitError& error);

// Appends the display text of `failure` to `sink`, e.g. "an error occurred with the database during
// initialization: <context>. <source>".
void fmt_startup_error(std::string& sink, const StartupFailure& failure);
std::string display_text(const StartupFailure& failure);

// "splash-screen-status"; the start-up steps go on when it fails.
EmitResult emit_splash_screen_status(const AppHandle& app, SplashScreenStatus status);

void write_json(wire::JsonWriter& w, SplashScreenStatus status);
void write_json(wire::JsonWriter& w, const ApplicationInitError& error);

wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<SplashScreenStatus>);
wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<ApplicationInitError>);

}  // namespace tabulon::messages
