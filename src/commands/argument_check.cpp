/*
 * Turns a run-time position in the command table into a trial decoding of that command's
 * arguments. One function is instantiated for each row, and an array of pointers to them is
 * indexed by the position.
 */
#include "commands/argument_check.h"

#include <array>
#include <utility>

#include "commands/command_table.h"
#include "commands/command_task.h"

namespace tabulon::commands {

namespace {

using Check = std::optional<std::string> (*)(const InvokeCall&);

template <std::size_t I>
std::optional<std::string> check(const InvokeCall& call) {
  constexpr const auto& entry = std::get<I>(kCommandTable);
  using Arguments = typename std::decay_t<decltype(entry)>::Arguments;
  auto decoded = detail::decode_arguments(entry, call, std::make_index_sequence<std::tuple_size_v<Arguments>>{});
  if (decoded) return std::nullopt;
  return std::move(decoded).error();
}

constexpr auto kChecks = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<Check, sizeof...(I)>{&check<I>...};
}(std::make_index_sequence<kCommandCount>{});

}  // namespace

// A position past the table makes at() throw std::out_of_range.
std::optional<std::string> argument_refusal(std::size_t position, const InvokeCall& call) {
  return kChecks.at(position)(call);
}

}  // namespace tabulon::commands
