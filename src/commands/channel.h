// A channel argument: the page passes "__CHANNEL__:<id>", the body gets a sender for values of T
// that reach the page's callback with that id. Dropping the sender tells the page the channel ended.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "commands/invoke_call.h"
#include "messages/type_export.h"
#include "wire/codec.h"

namespace tabulon::commands {

// The page's text for a channel, and the reader's error text for anything else.
inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
wire::ReadResult<std::uint32_t> read_channel_id(const wire::Json& value);

template <class T>
class Channel {
 public:
  Channel(std::uint32_t id, std::shared_ptr<ChannelHost> host) : id_(id), host_(std::move(host)) {}
  Channel(Channel&& other) noexcept : id_(other.id_), host_(std::move(other.host_)) {}
  Channel& operator=(Channel&& other) noexcept {
    if (this != &other) {
      finish();
      id_ = other.id_;
      host_ = std::move(other.host_);
    }
    return *this;
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() { finish(); }

  // The numeric id the page knows the channel by (stop_task receives the same id).
  std::uint32_t id() const { return id_; }

  // False once the page can no longer receive it.
  bool send(const T& value) const {
    using wire::write_json;
    return host_ && host_->send(id_, wire::to_json(value));
  }

 private:
  void finish() {
    if (host_) std::exchange(host_, nullptr)->end(id_);
  }

  std::uint32_t id_;
  std::shared_ptr<ChannelHost> host_;
};

template <class T>
wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<Channel<T>>) {
  using wire::describe;
  return messages::channel_of(collection, describe(collection, wire::Tag<T>{}));
}

}  // namespace tabulon::commands
