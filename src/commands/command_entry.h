// How one command of the table is declared, in one row: its name, who may call it, the managed
// objects the dispatcher supplies, its page-sent arguments with their types, its result and error
// kinds, its body (one plain function), and, where it matters, the one window that may call it and
// whether it waits on the operator. The calling window and the application handle come with every
// call (CommandContext).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "base/expected.h"
#include "commands/access_rule.h"
#include "commands/command_context.h"
#include "commands/command_error.h"
#include "messages/startup_messages.h"

namespace tabulon::commands {

// The managed objects a command names, in the order it declares them, taken from the managed state.
enum class Supplied : std::uint8_t { Model, HardwareService, Tasks };

// The parameter name a supplied object is declared under (and named by in refusals).
constexpr std::string_view supplied_name(Supplied supplied) {
  switch (supplied) {
    case Supplied::Model: return "model";
    case Supplied::HardwareService: return "hardware_service";
    case Supplied::Tasks: return "tasks";
  }
  return "";
}

struct SuppliedList {
  std::array<Supplied, 3> items{};
  std::size_t count = 0;

  constexpr SuppliedList() = default;
  constexpr SuppliedList(std::initializer_list<Supplied> list) {
    for (Supplied s : list) items[count++] = s;
  }
  constexpr const Supplied* begin() const { return items.data(); }
  constexpr const Supplied* end() const { return items.data() + count; }
  constexpr bool contains(Supplied s) const {
    for (Supplied item : *this) {
      if (item == s) return true;
    }
    return false;
  }
};

// Result kinds. Unit: success answers null. NoResult: the command has no result type (quit).
struct Unit {};
struct NoResult {};
// Error kinds besides CommandError. ErrorText: a text of the body's own. NeverFails: the body's
// failures are discarded and the command always answers null.
using ErrorText = std::string;
struct NeverFails {};

template <class Ok>
using OkValue = std::conditional_t<std::is_same_v<Ok, Unit> || std::is_same_v<Ok, NoResult>, void, Ok>;

template <class Ok, class Err>
using BodyResult = base::Expected<OkValue<Ok>, Err>;

// Whether the dispatcher runs the command as a task on the command workers (side by side with the
// others, in any order), as a task on those workers that runs after every earlier call of the
// in-order commands has run (a setting the page sends at every keystroke, where the last must be
// what is stored), or as a task that waits on a person (a file dialog) and so runs apart from the
// tasks the rest needs. No command runs on the thread that delivers the call: that is the GTK main
// thread, which a body must never hold up.
enum class Execution : std::uint8_t { Task, InOrder, Waiting };

template <class Ok, class Err, class... Args>
struct CommandEntry {
  using OkType = Ok;
  using ErrType = Err;
  using Arguments = std::tuple<Args...>;
  using Body = BodyResult<Ok, Err> (*)(CommandContext&, Args...);

  std::string_view name;
  Access access = Access::Anyone;
  SuppliedList supplied;
  std::array<std::string_view, sizeof...(Args)> arguments;  // declared snake_case names
  Body body;
  std::string_view only_window;  // the label of the one window that may call it; empty: any window
  Execution execution = Execution::Task;

  // Only the window labelled `window` may call it; any other is refused before the body runs.
  constexpr CommandEntry only_from(std::string_view window) const {
    CommandEntry entry = *this;
    entry.only_window = window;
    return entry;
  }

  // Its calls run one at a time, in the order they came, after the earlier calls of every other
  // in-order command: the page sends it as the operator types or drags, and two calls side by side
  // could store the earlier value over the later one.
  constexpr CommandEntry in_order() const {
    CommandEntry entry = *this;
    entry.execution = Execution::InOrder;
    return entry;
  }

  // It shows a file dialog and waits for the operator.
  constexpr CommandEntry waits_for_operator() const {
    CommandEntry entry = *this;
    entry.execution = Execution::Waiting;
    return entry;
  }
};

// Declares one command: command<Ok, Err, Args...>(name, access, supplied, {argument names}, body).
template <class Ok, class Err, class... Args>
constexpr CommandEntry<Ok, Err, Args...> command(
    std::string_view name, Access access, SuppliedList supplied,
    std::array<std::string_view, sizeof...(Args)> arguments,
    typename CommandEntry<Ok, Err, Args...>::Body body) {
  return {name, access, supplied, arguments, body, {}, Execution::Task};
}

}  // namespace tabulon::commands
