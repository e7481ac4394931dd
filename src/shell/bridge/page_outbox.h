// What the back end sends the pages, held per page until the page has taken what it was handed:
// each page holds at most one batch at a time, and everything sent meanwhile waits here, in order.
// A state event that waits is replaced by a newer one for the same listener (the newer one goes to
// the end, so a page always gets a subsequence of what was sent, in order), so a page that falls
// behind gets the newest state instead of a growing queue; so is a waiting "hardware-error", of
// which the page shows only the latest (messages::newest_replaces_waiting). Replies, channel
// messages and the other events that report what happened are never dropped or merged, but for
// the shell's own refusals, which wait as one message while they follow one another with the same
// answer, so that a page that posts faster than it takes its batches costs a few bytes a refusal. A message
// that holds a place in a page's bound (OutgoingMessage::held) gives it back once it is dropped:
// taken by the page, replaced or forgotten with the page. Safe to use from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "messages/event_host.h"
#include "shell/bridge/allowance.h"
#include "shell/bridge/listener_registry.h"
#include "shell/bridge/page_messages.h"

namespace tabulon::shell::bridge {

struct OutgoingMessage {
  // The whole message, or an event's envelope without its payload (event_head).
  std::string text;
  // An event's payload, shared by every page it goes to; null for the other messages.
  SharedJson payload;
  // The listener of an event whose newest delivery replaces a waiting one (listener_key); a newer
  // message with the same key replaces this one while it waits. Empty for every message that must
  // arrive.
  std::string latest_key;
  // The place in a page's bound that this message keeps taken until the page has taken it: a
  // call's answer, an emitted event. Empty for the others.
  Place held = nullptr;
  // The calls the shell refused itself (a call beyond its page's bound, a message it could not
  // read), all answered with the value `text` holds until the message is taken: the refusals that
  // follow one another with the same answer wait as this one message. Empty for the others.
  std::vector<IdRange> refused = {};
};

// A refusal of the call `id` with the answer `value_json`, which merges with the refusals it follows.
OutgoingMessage refusal(std::uint32_t id, std::string value_json);

// The key under which the deliveries of an event to one listener replace one another.
std::string listener_key(std::uint32_t handler, std::string_view event);
// The message as one text, an event's payload inside its envelope (event_message's form), refusals
// as refused_message.
std::string whole_message(const OutgoingMessage& message);

class PageOutboxes {
 public:
  // Queues `message` for `page`. True when the caller should arrange for take(page) to run: the page
  // holds no batch and no hand-over is arranged yet.
  bool push(PageId page, OutgoingMessage message);
  // Everything waiting for `page`, in order, as the batch the page now holds; nothing while it
  // still holds one.
  std::vector<OutgoingMessage> take(PageId page);
  // The page has taken its batch, at the moment `at`. True when more waits and the caller should
  // take again.
  bool taken(PageId page, std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now());
  // The page has gone: what waits for it is dropped.
  void forget(PageId page);
  // How many messages wait for `page` (tests and diagnostics).
  std::size_t waiting(PageId page) const;

  // What has been pushed for `page` so far, to wait for with taken_at.
  std::uint64_t mark(PageId page) const;
  // Waits until `page` has taken everything pushed for it up to `mark` (a message replaced while
  // it waited counts as taken with its replacement), at most until `deadline`. The moment the page
  // took the last batch it has taken by then; none when nothing was marked, the page went first or
  // the deadline came.
  std::optional<std::chrono::steady_clock::time_point> taken_at(PageId page, std::uint64_t mark,
                                                                std::chrono::steady_clock::time_point deadline);

 private:
  struct Outbox {
    std::vector<OutgoingMessage> waiting;
    bool holds_batch = false;
    bool hand_over_arranged = false;
    // Messages are counted as they are pushed. The batch the page holds ends with the message
    // counted `batch_through`; every message up to `taken_through` has been taken.
    std::uint64_t pushed = 0;
    std::uint64_t batch_through = 0;
    std::uint64_t taken_through = 0;
    std::chrono::steady_clock::time_point last_taken{};
  };

  mutable std::mutex mutex_;
  std::condition_variable batch_taken_;
  std::map<PageId, Outbox> pages_;
};

}  // namespace tabulon::shell::bridge
