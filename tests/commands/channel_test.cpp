/*
 * Checks both ends of a channel argument: how the page's reference string is decoded into an id,
 * and how values sent through a typed channel reach its host as JSON. A recording host turns each
 * call into one line of text, so a single comparison covers content and order. Ownership is part
 * of the check, because the end notice depends on when channel objects are destroyed.
 */
#include "commands/channel.h"

#include <gtest/gtest.h>

namespace tabulon::commands {
namespace {

TEST(ChannelArgument, ReadsOnlyAWholeChannelReference) {
  struct Case {
    const char* json;
    std::optional<std::uint32_t> id;
  };
  // 4294967295 is the largest 32-bit value, so the row after it, one higher, must be refused and
  // not wrap to 0.
  const Case cases[] = {
      {R"("__CHANNEL__:7")", 7},
      {R"("__CHANNEL__:4294967295")", 4294967295u},
      {R"("__CHANNEL__:4294967296")", std::nullopt},
      {R"("__CHANNEL__:")", std::nullopt},
      {R"("__CHANNEL__:-1")", std::nullopt},
      {R"("__CHANNEL__:7 ")", std::nullopt},
      {R"("__channel__:7")", std::nullopt},
      {R"("7")", std::nullopt},
      {"7", std::nullopt},
      {"null", std::nullopt},
  };
  for (const Case& c : cases) {
    const wire::ReadResult<std::uint32_t> id = read_channel_id(wire::Json::parse(c.json));
    EXPECT_EQ(id.has_value(), c.id.has_value()) << c.json;
    if (id && c.id) {
      EXPECT_EQ(*id, *c.id);
    }
  }
  EXPECT_EQ(read_channel_id(wire::Json::parse("7")).error(),
            "invalid type: integer `7`, expected a channel reference `__CHANNEL__:<id>`");
}

class RecordingChannelHost : public ChannelHost {
 public:
  bool send(std::uint32_t channel, std::string json) override {
    log.push_back(std::to_string(channel) + " " + json);
    return true;
  }
  void end(std::uint32_t channel) override { log.push_back(std::to_string(channel) + " end"); }
  std::vector<std::string> log;
};

TEST(ChannelArgument, SendsValuesAndEndsOnceWhenDropped) {
  auto host = std::make_shared<RecordingChannelHost>();
  {
    // Both channel objects die at the end of this scope, before the log is read. The moved-from
    // one must stay silent, or the log would hold "3 end" twice.
    Channel<std::vector<std::string>> channel(3, host);
    channel.send({"/dev/ttyUSB0"});
    Channel<std::vector<std::string>> moved = std::move(channel);
    moved.send({});
  }
  EXPECT_EQ(host->log, (std::vector<std::string>{R"(3 ["/dev/ttyUSB0"])", "3 []", "3 end"}));
}

}  // namespace
}  // namespace tabulon::commands
