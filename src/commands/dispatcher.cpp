#include "commands/dispatcher.h"

#include <array>
#include <utility>

#include <boost/asio/post.hpp>

#include "commands/command_names.h"
#include "commands/command_table.h"
#include "commands/command_task.h"

namespace tabulon::commands {

namespace {

using Executor = boost::asio::any_io_executor;
using Starter = void (*)(const Executor& tasks, const Executor& waiting, const AppHandle&, InvokeCall&&);

template <std::size_t I>
void start(const Executor& tasks, const Executor& waiting, const AppHandle& app, InvokeCall&& call) {
  constexpr const auto& entry = std::get<I>(kCommandTable);
  // The task owns the call until it has answered; nobody waits for it.
  boost::asio::post(entry.execution == Execution::Waiting ? waiting : tasks,
                    [call = std::move(call), app]() mutable noexcept {
                      serve_command(std::get<I>(kCommandTable), call, app);
                    });
}

constexpr auto kStarters = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<Starter, sizeof...(I)>{&start<I>...};
}(std::make_index_sequence<kCommandCount>{});

}  // namespace

Dispatcher::Dispatcher(Executor executor, Executor waiting, AppHandle app)
    : executor_(std::move(executor)), waiting_(std::move(waiting)), app_(std::move(app)) {}

Dispatcher::Dispatcher(Executor executor, AppHandle app) : Dispatcher(executor, executor, std::move(app)) {}

DispatchOutcome Dispatcher::dispatch(InvokeCall call) const {
  const std::optional<std::size_t> position = match_command(call.command);
  if (!position) return DispatchOutcome::NotHandled;
  kStarters[*position](executor_, waiting_, app_, std::move(call));
  return DispatchOutcome::Handled;
}

}  // namespace tabulon::commands
