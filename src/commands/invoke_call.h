// One page call of an application command, as the shell hands it to the dispatcher: the name, the
// arguments, the calling window, the one-shot responder and the page's channels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "wire/json_reader.h"

namespace tabulon::commands {

// The answer that goes back to the calling page: on success the result value, otherwise the
// rejection value (a JSON string for almost every command), both as JSON text.
struct Reply {
  bool ok = false;
  std::string json;
};

// Carries exactly one reply back to the page. Move-only; later answers are ignored, and a responder
// released without answering sends nothing (the shell then answers for itself). Not thread-safe:
// one owner at a time.
class Responder {
 public:
  using Sink = std::function<void(Reply)>;

  Responder() = default;
  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void resolve(std::string json) { answer({true, std::move(json)}); }
  void reject(std::string json) { answer({false, std::move(json)}); }
  bool answered() const { return answered_; }

 private:
  void answer(Reply reply);

  Sink sink_;
  bool answered_ = false;
};

// Where the page's channel callbacks are reached; the shell implements it on its web views.
class ChannelHost {
 public:
  virtual ~ChannelHost() = default;
  // Hands one value, as JSON text, to the page callback `channel`; false once the page is gone.
  virtual bool send(std::uint32_t channel, std::string json) = 0;
  // Tells the page callback that nothing more will be sent.
  virtual void end(std::uint32_t channel) = 0;
};

struct CallingWindow {
  std::string label;  // "main", "splashscreen"
};

// The arguments: normally a JSON object keyed by camelCase argument names, or raw bytes.
using InvokePayload = std::variant<wire::Json, std::vector<std::uint8_t>>;

struct InvokeCall {
  std::string command;
  InvokePayload payload;
  CallingWindow window;
  Responder responder;
  std::shared_ptr<ChannelHost> channels;  // may be empty where no page can receive
};

}  // namespace tabulon::commands
