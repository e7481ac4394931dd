// The work of one command call, the same for every command: obtain the parameters in declared order
// (supplied objects first, then the page's arguments), refuse at the first that cannot be obtained,
// run the body with what it needs, and send exactly one answer. No exception leaves it.
//
// A command that names the model holds its lock for the whole body, its database writes included:
// no other command or position sees the model between a write and the change it stores. Every
// body keeps one order: it writes the database first, changes the model only once the write has
// succeeded, then emits; so a write that fails leaves the model, the database and the pages as
// they were. (The hardware task writes outside the lock instead: hardware/hardware_task.h.) The
// bodies that wait on a person or on a slow password check let the lock go meanwhile and take it
// again for the same order.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "commands/access_rule.h"
#include "commands/command_arguments.h"
#include "commands/command_context.h"
#include "commands/command_error.h"
#include "commands/command_entry.h"
#include "commands/invoke_call.h"
#include "messages/app_handle.h"
#include "messages/startup_messages.h"
#include "wire/codec.h"

namespace tabulon::commands {

namespace detail {

inline std::string text_json(std::string_view text) {
  std::string json;
  wire::append_json_string(json, text);
  return json;
}

// A refusal before the body runs, in the form the command's error kind takes on the wire: the
// splash page shows an ApplicationInitError object, every other page a text.
template <class Err>
std::string refusal_json(std::string text) {
  if constexpr (std::is_same_v<Err, messages::ApplicationInitError>) {
    return messages::serialize_application_init_error(
        {messages::StartupErrorKind::FrameworkRuntime, std::move(text)});
  } else {
    return text_json(text);
  }
}

inline std::string error_json(const CommandError& error) { return text_json(error.display()); }
inline std::string error_json(const ErrorText& text) { return text_json(text); }
inline std::string error_json(const messages::ApplicationInitError& error) {
  return messages::serialize_application_init_error(error);
}

template <class Ok, class Err>
void answer(Responder& responder, BodyResult<Ok, Err>&& result) {
  // NOLINTNEXTLINE(bugprone-branch-clone): "null" answers two different cases, never failing and no result.
  if constexpr (std::is_same_v<Err, NeverFails>) {
    responder.resolve("null");
  } else if (!result) {
    responder.reject(error_json(result.error()));
  } else if constexpr (std::is_void_v<OkValue<Ok>>) {
    responder.resolve("null");
  } else {
    using wire::write_json;
    responder.resolve(wire::to_json(*result));
  }
}

// The managed objects the command names. The window and the application handle come with the call.
struct SuppliedObjects {
  std::shared_ptr<ModelState> model;
  std::shared_ptr<hardware::SharedHardwareService> hardware;
  std::shared_ptr<Tasks> tasks;
};

template <class Entry>
base::Expected<SuppliedObjects, std::string> obtain_supplied(const Entry& entry, const AppHandle& app) {
  SuppliedObjects objects;
  for (Supplied supplied : entry.supplied) {
    switch (supplied) {
      case Supplied::Model:
        objects.model = app.state ? app.state->try_get<ModelState>() : nullptr;
        if (!objects.model) return base::unexpected(state_not_managed_text(entry.name, supplied_name(supplied)));
        break;
      case Supplied::HardwareService:
        objects.hardware = app.state ? app.state->try_get<hardware::SharedHardwareService>() : nullptr;
        if (!objects.hardware) return base::unexpected(state_not_managed_text(entry.name, supplied_name(supplied)));
        break;
      case Supplied::Tasks:
        objects.tasks = app.state ? app.state->try_get<Tasks>() : nullptr;
        if (!objects.tasks) return base::unexpected(state_not_managed_text(entry.name, supplied_name(supplied)));
        break;
    }
  }
  return objects;
}

// A command that only one window may call, called from another, is refused with the incorrect-
// window error in its error kind's wire form; a switch whose failures are dropped answers null.
template <class Err>
std::optional<Reply> window_refusal(std::string_view command, std::string_view only_window,
                                    const CallingWindow& window) {
  if (only_window.empty() || window.label == only_window) return std::nullopt;
  if constexpr (std::is_same_v<Err, NeverFails>) {
    return Reply{true, "null"};
  } else {
    return Reply{false, refusal_json<Err>(CommandError::incorrect_window(command, only_window).display())};
  }
}

// A command whose access rule the caller does not meet is refused with the insufficient-role error
// in its error kind's wire form; a switch whose failures are dropped answers null as always. The
// model is read under the lock the command already holds, or, for a command that does not name it,
// under a short lock of the check's own, released before the body takes any other lock.
template <class Err>
std::optional<Reply> access_refusal(std::string_view command, Access access, const AppHandle& app,
                                    const model::Model* locked) {
  if (access == Access::Anyone || access == Access::OwnRule) return std::nullopt;
  bool granted = false;
  if (locked != nullptr) {
    granted = access_granted(access, *locked);
  } else {
    const auto model = app.state ? app.state->try_get<ModelState>() : nullptr;
    if (!model) return Reply{false, refusal_json<Err>(state_not_managed_text(command, "model"))};
    granted = access_granted(access, *model->lock());
  }
  if (granted) return std::nullopt;
  if constexpr (std::is_same_v<Err, NeverFails>) {
    return Reply{true, "null"};
  } else {
    return Reply{false, refusal_json<Err>(CommandError::insufficient_role().display())};
  }
}

// Reads the arguments left to right, stopping at the first that cannot be read.
template <class Entry, std::size_t... I>
base::Expected<typename Entry::Arguments, std::string> decode_arguments(const Entry& entry, const InvokeCall& call,
                                                                       std::index_sequence<I...>) {
  using Arguments = typename Entry::Arguments;
  std::tuple<std::optional<std::tuple_element_t<I, Arguments>>...> values;
  std::string refusal;
  [[maybe_unused]] const auto decode_one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
    auto value = decode_argument<std::tuple_element_t<J, Arguments>>(call, entry.name, entry.arguments[J]);
    if (!value) {
      refusal = std::move(value).error();
      return false;
    }
    std::get<J>(values).emplace(std::move(*value));
    return true;
  };
  if (!(true && ... && decode_one(std::integral_constant<std::size_t, I>{}))) {
    return base::unexpected(std::move(refusal));
  }
  return Arguments(std::move(*std::get<I>(values))...);
}

template <class Entry>
void serve(const Entry& entry, InvokeCall& call, const AppHandle& app) {
  using Err = typename Entry::ErrType;
  constexpr auto indices = std::make_index_sequence<std::tuple_size_v<typename Entry::Arguments>>{};

  base::Expected<SuppliedObjects, std::string> supplied = obtain_supplied(entry, app);
  if (!supplied) return call.responder.reject(refusal_json<Err>(std::move(supplied).error()));

  auto arguments = decode_arguments(entry, call, indices);
  if (!arguments) return call.responder.reject(refusal_json<Err>(std::move(arguments).error()));

  CommandContext context{entry.name, app, call.window};
  context.access = entry.access;
  context.hardware = std::move(supplied->hardware);
  context.tasks = std::move(supplied->tasks);
  context.responder = &call.responder;
  std::optional<ModelState::Lock> model_lock;
  if (supplied->model) {
    model_lock.emplace(supplied->model->lock());
    context.model = &**model_lock;
  }
  // The window first, then who is calling: both before anything of the body.
  std::optional<Reply> refusal = window_refusal<Err>(entry.name, entry.only_window, call.window);
  if (!refusal) refusal = access_refusal<Err>(entry.name, entry.access, app, context.model);
  if (refusal) {
    if (refusal->ok) return call.responder.resolve(std::move(refusal->json));
    return call.responder.reject(std::move(refusal->json));
  }
  auto result = std::apply(
      [&](auto&&... values) { return entry.body(context, std::move(values)...); }, std::move(*arguments));
  if (context.answer_taken) return;
  answer<typename Entry::OkType, Err>(call.responder, std::move(result));
}

}  // namespace detail

// Serves one call of the command `entry` on the calling thread and answers it exactly once. An
// exception (out of memory, a library that throws) is answered as a failure of the command.
template <class Entry>
void serve_command(const Entry& entry, InvokeCall& call, const AppHandle& app) noexcept {
  std::string failure;
  try {
    detail::serve(entry, call, app);
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  if (call.responder.answered()) return;
  try {
    call.responder.reject(
        detail::refusal_json<typename Entry::ErrType>("command " + std::string(entry.name) + " failed: " + failure));
  } catch (...) {
    // Nothing is left to answer with; the call stays unanswered rather than the thread ending.
  }
}

}  // namespace tabulon::commands
