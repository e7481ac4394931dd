/*
 * Finds a command's position by its name and calls the starter at that position, which posts a
 * task owning the call and its own copy of the application handle. The starters are generated from
 * the command table, so the choice of executor is settled at compile time. The task then runs
 * serve_command, which gives the answer.
 */
#include "commands/dispatcher.h"

#include <array>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "commands/command_names.h"
#include "commands/command_table.h"
#include "commands/command_task.h"

namespace tabulon::commands {

namespace {

using Executor = boost::asio::any_io_executor;
using Strand = boost::asio::strand<Executor>;

// Where each kind of command runs.
struct Executors {
  // References suffice: posting takes its own copy of the executor, so nothing here is used once
  // the starter returns.
  const Executor& tasks;
  const Strand& in_order;
  const Executor& waiting;
};

using Starter = void (*)(const Executors&, const AppHandle&, InvokeCall&&);

template <std::size_t I>
void start(const Executors& executors, const AppHandle& app, InvokeCall&& call) {
  constexpr const auto& entry = std::get<I>(kCommandTable);
  // The task owns the call until it has answered; nobody waits for it.
  auto task = [call = std::move(call), app]() mutable noexcept {
    serve_command(std::get<I>(kCommandTable), call, app);
  };
  if constexpr (entry.execution == Execution::InOrder) {
    boost::asio::post(executors.in_order, std::move(task));
  } else if constexpr (entry.execution == Execution::Waiting) {
    boost::asio::post(executors.waiting, std::move(task));
  } else {
    boost::asio::post(executors.tasks, std::move(task));
  }
}

constexpr auto kStarters = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<Starter, sizeof...(I)>{&start<I>...};
}(std::make_index_sequence<kCommandCount>{});

}  // namespace

// The strand is built from the member, not the moved-from parameter, so executor_ has to be
// declared before in_order_.
Dispatcher::Dispatcher(Executor executor, Executor waiting, AppHandle app)
    : executor_(std::move(executor)),
      in_order_(boost::asio::make_strand(executor_)),
      waiting_(std::move(waiting)),
      app_(std::move(app)) {}

Dispatcher::Dispatcher(Executor executor, AppHandle app) : Dispatcher(executor, executor, std::move(app)) {}

DispatchOutcome Dispatcher::dispatch(InvokeCall call) const {
  const std::optional<std::size_t> position = match_command(call.command);
  if (!position) return DispatchOutcome::NotHandled;
  kStarters[*position](Executors{executor_, in_order_, waiting_}, app_, std::move(call));
  return DispatchOutcome::Handled;
}

}  // namespace tabulon::commands
