/*
 * Wraps each channel message, and the end marker, in a JSON object with the next index of its
 * channel and sends it to the one page as a callback message.
 */
#include "shell/bridge/page_channels.h"

#include <algorithm>
#include <vector>

#include "shell/bridge/page_messages.h"
#include "wire/json_writer.h"

namespace tabulon::shell::bridge {

bool PageChannels::send(std::uint32_t channel, std::string json) {
  const std::vector<PageId> open = pages_->open_pages();
  // Checked before next_index, so a message refused here uses up no index.
  if (std::find(open.begin(), open.end(), page_) == open.end()) return false;
  wire::JsonWriter w;
  w.begin_object().key("index").unsigned_integer(next_index(channel)).key("message").raw(json).end_object();
  return pages_->send_text(page_, callback_message(channel, w.text())).has_value();
}

void PageChannels::end(std::uint32_t channel) {
  wire::JsonWriter w;
  w.begin_object().key("index").unsigned_integer(next_index(channel)).key("end").boolean(true).end_object();
  (void)pages_->send_text(page_, callback_message(channel, w.text()));
}

std::uint32_t PageChannels::next_index(std::uint32_t channel) {
  // The lock covers the numbering only, so two threads may hand over their messages in another
  // order than their indexes. A channel's first lookup creates a zero, which is its first index.
  std::lock_guard lock(mutex_);
  return next_[channel]++;
}

}  // namespace tabulon::shell::bridge
