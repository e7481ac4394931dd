// What one log-in costs: user_authenticate against a list whose entries hold Argon2id hashes, so
// the hash's deliberate slowness is a known figure (aim: 50 to 300 ms, slow for a guesser and
// quick for an operator). Adding a user costs one hash as well. Wall-clock milliseconds.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "commands/command_context.h"
#include "commands/login_gate.h"
#include "commands/user_commands.h"
#include "model/model.h"
#include "model/users/password_hash.h"

namespace {

using namespace tabulon;

class NoPages : public EventHost {
 public:
  base::Expected<void, std::string> deliver_to_pages(std::string_view, std::string_view) override { return {}; }
};

const std::string kDigest(64, 'a');

void BM_LogIn(benchmark::State& state) {
  AppHandle app;
  app.events = std::make_shared<NoPages>();
  auto model = std::make_shared<commands::ModelState>();
  model->lock()->users = {{"ada", model::hash_password(kDigest).value(), messages::UserRole::Admin}};
  app.state->manage(model);
  // Successes are never delayed: the gate's timers never run here.
  boost::asio::io_context timers;
  app.state->manage(commands::login_gate_on(timers.get_executor()));
  const commands::CallingWindow window{"main"};
  commands::CommandContext context{"user_authenticate", app, window};
  for (auto _ : state) {
    auto outcome = commands::user_authenticate(context, "ada", kDigest);
    if (!outcome || *outcome != messages::UserLoginResult::Success) state.SkipWithError("log-in failed");
  }
}
BENCHMARK(BM_LogIn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_HashPassword(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(model::hash_password(kDigest));
}
BENCHMARK(BM_HashPassword)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
