// Fakes for the shell's tests: an event host that records what reaches the pages, pages that
// record what is sent to them, a log subscriber that records every record, and an application
// handle with the event registry mounted.
#pragma once

#include <brotli/encode.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "messages/app_handle.h"
#include "messages/events.h"
#include "platform/log/log.h"
#include "shell/bridge/page_event_host.h"
#include "shell/bridge/page_outbox.h"

namespace tabulon::test {

class RecordingEventHost : public EventHost {
 public:
  base::Expected<void, std::string> deliver_to_pages(std::string_view name, std::string_view json) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(name), std::string(json));
    return {};
  }

  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// Pages in a fixed order, as the event host and the bridge's router see them; a page can be made
// to refuse deliveries. What is sent to a page holds its places in the page's bounds until the
// page takes it.
class FakePages : public shell::bridge::PageSink {
 public:
  using PageId = shell::bridge::PageId;

  std::vector<PageId> pages{1, 2};
  PageId refusing = 0;
  std::vector<std::pair<PageId, std::string>> sent;

  std::vector<PageId> open_pages() const override { return pages; }
  base::Expected<void, std::string> send(PageId page, shell::bridge::OutgoingMessage message) override {
    if (page == refusing) return base::unexpected(std::string("the event loop has ended"));
    sent.emplace_back(page, shell::bridge::whole_message(message));
    if (message.held) held_.emplace_back(page, std::move(message.held));
    return {};
  }
  // What was sent since the last take, now taken by its pages.
  std::vector<std::pair<PageId, std::string>> take() {
    held_.clear();
    return std::exchange(sent, {});
  }
  // What was sent to `page` since its last take, now taken by it.
  std::vector<std::string> take(PageId page) {
    std::erase_if(held_, [page](const auto& held) { return held.first == page; });
    std::vector<std::string> texts;
    std::erase_if(sent, [&](const auto& message) {
      if (message.first != page) return false;
      texts.push_back(message.second);
      return true;
    });
    return texts;
  }

 private:
  std::vector<std::pair<PageId, shell::bridge::Place>> held_;
};

inline AppHandle app_with_events(std::shared_ptr<RecordingEventHost> host) {
  AppHandle app;
  app.events = std::move(host);
  return app;
}

// Installed once for the whole test program (the process-wide subscriber cannot be replaced).
class CapturedLog : public log::Subscriber {
 public:
  static CapturedLog& instance();

  bool enabled(log::Level, std::string_view) const override { return true; }
  void write(const log::Record& record) override {
    std::string spans;
    if (record.spans) {
      for (const auto& s : *record.spans) spans += s->name + ":";
    }
    std::lock_guard lock(mutex_);
    lines_.push_back(std::string(log::level_name(record.level)) + " " + spans + " " + std::string(record.target) +
                     ": " + std::string(record.message));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

inline std::vector<std::uint8_t> brotli(std::string_view plain) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size()) + 16;
  std::vector<std::uint8_t> out(size);
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                        reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data());
  out.resize(size);
  return out;
}

}  // namespace tabulon::test
