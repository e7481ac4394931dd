/*
 * Queues messages per page and hands them over in batches, one at a time. `push` says when a
 * hand-over is needed, `take` moves the queue out as the page's batch, and `taken` ends that batch
 * and says whether to take again. Three running counts tie these steps together, so that
 * `taken_at` can wait for a point `mark` returned. One mutex guards it all, and `taken` and
 * `forget` wake the waiters.
 */
#include "shell/bridge/page_outbox.h"

#include <algorithm>
#include <cstdint>

namespace tabulon::shell::bridge {

std::string listener_key(std::uint32_t handler, std::string_view event) {
  // The number comes first and holds no space, so the first space ends it whatever the event name
  // contains: handler 7 and "a b" give "7 a b".
  return std::to_string(handler) + " " + std::string(event);
}

OutgoingMessage refusal(std::uint32_t id, std::string value_json) {
  OutgoingMessage message{std::move(value_json), nullptr, {}};
  message.refused.push_back({id, id});
  return message;
}

std::string whole_message(const OutgoingMessage& message) {
  if (!message.refused.empty()) return refused_message(message.refused, message.text);
  // The empty check also keeps `size() - 1` below from wrapping.
  if (!message.payload || message.text.empty()) return message.text;
  std::string text = message.text.substr(0, message.text.size() - 1);  // the envelope without its "}"
  text += R"(,"payload":)";
  message.payload->append_to(text);
  text += '}';
  return text;
}

namespace {

// Adds the refusals of `next` to `last` when both are refusals with the same answer: they are
// sent in order, so the page still gets every answer in the order they were made.
bool merge_refusals(OutgoingMessage& last, const OutgoingMessage& next) {
  if (last.refused.empty() || next.refused.empty() || last.text != next.text) return false;
  for (const IdRange& range : next.refused) {
    IdRange& end = last.refused.back();
    // Only an id directly after the last one extends a range: 4, 5, 7 become {4,5} and {7,7}. The
    // UINT32_MAX test keeps the sum from wrapping to 0 and joining a range that starts there.
    if (end.last != UINT32_MAX && end.last + 1 == range.first) {
      end.last = range.last;
    } else {
      last.refused.push_back(range);
    }
  }
  return true;
}

}  // namespace

bool PageOutboxes::push(PageId page, OutgoingMessage message) {
  std::lock_guard lock(mutex_);
  Outbox& box = pages_[page];
  if (!message.latest_key.empty()) {
    // The older one has not left yet: it is stale now.
    std::erase_if(box.waiting, [&](const OutgoingMessage& m) { return m.latest_key == message.latest_key; });
  }
  // Merging looks only at the last message, which keeps the order; `message` is moved only when it
  // was not merged.
  if (box.waiting.empty() || !merge_refusals(box.waiting.back(), message)) box.waiting.push_back(std::move(message));
  // Merged and replacing messages count too, so a mark covers them.
  ++box.pushed;
  if (box.holds_batch || box.hand_over_arranged) return false;
  box.hand_over_arranged = true;
  return true;
}

std::vector<OutgoingMessage> PageOutboxes::take(PageId page) {
  std::lock_guard lock(mutex_);
  const auto it = pages_.find(page);
  if (it == pages_.end()) return {};
  Outbox& box = it->second;
  // Cleared even when nothing is handed over, or later pushes would go on counting on a hand-over
  // that has already run.
  box.hand_over_arranged = false;
  if (box.holds_batch || box.waiting.empty()) return {};
  box.holds_batch = true;
  // Everything pushed so far is in this batch, in an earlier one, or replaced by one in them.
  box.batch_through = box.pushed;
  std::vector<OutgoingMessage> batch = std::exchange(box.waiting, {});
  for (OutgoingMessage& message : batch) {
    if (message.refused.empty()) continue;
    message.text = whole_message(message);
    // The text is now the full message; left in place, the ranges would make `whole_message` wrap
    // it again.
    message.refused.clear();
  }
  return batch;
}

bool PageOutboxes::taken(PageId page, std::chrono::steady_clock::time_point at) {
  std::lock_guard lock(mutex_);
  const auto it = pages_.find(page);
  if (it == pages_.end()) return false;
  Outbox& box = it->second;
  box.holds_batch = false;
  // With 5 messages in the batch and 2 pushed since, this becomes 5 while `pushed` is 7, so a mark
  // of 7 keeps waiting.
  box.taken_through = box.batch_through;
  box.last_taken = at;
  batch_taken_.notify_all();
  return !box.waiting.empty();
}

void PageOutboxes::forget(PageId page) {
  std::lock_guard lock(mutex_);
  pages_.erase(page);
  batch_taken_.notify_all();
}

std::uint64_t PageOutboxes::mark(PageId page) const {
  std::lock_guard lock(mutex_);
  const auto it = pages_.find(page);
  return it == pages_.end() ? 0 : it->second.pushed;
}

std::optional<std::chrono::steady_clock::time_point> PageOutboxes::taken_at(
    PageId page, std::uint64_t mark, std::chrono::steady_clock::time_point deadline) {
  std::optional<std::chrono::steady_clock::time_point> at;
  if (mark == 0) return at;
  std::unique_lock lock(mutex_);
  batch_taken_.wait_until(lock, deadline, [&] {
    // Looked up afresh on each check, because the lock is released while waiting and `forget` may
    // erase the entry.
    const auto it = pages_.find(page);
    if (it == pages_.end()) return true;  // gone: nothing more reaches it
    if (it->second.taken_through < mark) return false;
    at = it->second.last_taken;
    return true;
  });
  return at;
}

std::size_t PageOutboxes::waiting(PageId page) const {
  std::lock_guard lock(mutex_);
  const auto it = pages_.find(page);
  // Merged refusals count as one, and the batch the page holds is not included.
  return it == pages_.end() ? 0 : it->second.waiting.size();
}

}  // namespace tabulon::shell::bridge
