// The hardware command channel: first in first out, a full channel makes the sender wait, a
// vanished receiver hands the request back, and a vanished sender closes only after the drain.
#include <future>

#include <gtest/gtest.h>

#include "hardware/command_channel.h"

namespace tabulon::hardware {
namespace {

using namespace std::chrono_literals;

std::string port_of(const CommandReceiver::Taken& taken) {
  const auto* command = std::get_if<HardwareCommand>(&taken);
  if (command == nullptr) return "<none>";
  const auto* connect = std::get_if<HardwareCommand::Connect>(&command->value);
  return connect ? connect->port.com_port : "<other>";
}

HardwareCommand connect_to(std::string name) {
  return {HardwareCommand::Connect{{orvek::messages::DeviceKind::LunetV4, std::move(name), {}, ""}}};
}

TEST(CommandChannel, KeepsOrderAndMakesTheSeventeenthSendWait) {
  auto [sender, receiver] = command_channel();
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(sender.send(connect_to(std::to_string(i))));
  // The send blocks while the channel is full, so it needs its own thread. The init capture gives
  // the lambda a plain reference to the structured binding.
  auto seventeenth = std::async(std::launch::async, [&sender = sender] { return sender.send(connect_to("16")).has_value(); });
  EXPECT_EQ(seventeenth.wait_for(100ms), std::future_status::timeout);
  // Taking "0" leaves 15 queued and frees the one place the waiting send needs.
  EXPECT_EQ(port_of(receiver.try_receive()), "0");
  ASSERT_EQ(seventeenth.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(seventeenth.get());
  // The finished send has put "16" behind "1" to "15", so these takes find all sixteen without
  // waiting.
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(port_of(receiver.try_receive()), std::to_string(i));
  EXPECT_TRUE(std::holds_alternative<CommandReceiver::Empty>(receiver.try_receive()));
}

TEST(CommandChannel, AGoneReceiverHandsTheRequestBackEvenToAWaitingSender) {
  // With room for one, "first" fills the channel and "second" has to wait.
  auto [sender, receiver] = command_channel(1);
  ASSERT_TRUE(sender.send(connect_to("first")));
  auto waiting = std::async(std::launch::async, [&sender = sender] { return sender.send(connect_to("second")); });
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  { CommandReceiver gone = std::move(receiver); }
  // The receiver was moved into the inner scope and died at its closing brace, which must wake the
  // blocked send.
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  const SendResult result = waiting.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(std::get<HardwareCommand::Connect>(result.error().value).port.com_port, "second");
  // A send begun after the receiver has gone fails too, instead of waiting for room.
  EXPECT_FALSE(sender.send({HardwareCommand::Disconnect{}}));
}

TEST(CommandChannel, AGoneSenderClosesOnlyAfterTheQueuedRequests) {
  auto [sender, receiver] = command_channel();
  ASSERT_TRUE(sender.send(connect_to("queued")));
  { CommandSender gone = std::move(sender); }
  EXPECT_EQ(port_of(receiver.try_receive()), "queued");
  // Empty here would mean a sender could still add requests.
  EXPECT_TRUE(std::holds_alternative<CommandReceiver::Closed>(receiver.try_receive()));
}

}  // namespace
}  // namespace tabulon::hardware
