// The channels of one page call as the page's callbacks receive them: each message carries its
// index within its channel, and the end marker takes the next index. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "commands/invoke_call.h"
#include "shell/bridge/page_event_host.h"

namespace tabulon::shell::bridge {

class PageChannels : public commands::ChannelHost {
 public:
  PageChannels(std::shared_ptr<PageSink> pages, PageId page) : pages_(std::move(pages)), page_(page) {}

  // False once the page has left the table (closed or reloaded): its callbacks are gone with it.
  bool send(std::uint32_t channel, std::string json) override;
  void end(std::uint32_t channel) override;

 private:
  std::uint32_t next_index(std::uint32_t channel);

  std::shared_ptr<PageSink> pages_;
  PageId page_;
  std::mutex mutex_;
  std::map<std::uint32_t, std::uint32_t> next_;
};

}  // namespace tabulon::shell::bridge
