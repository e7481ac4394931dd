// How an event's payload crosses to one page. A listener's payload that repeats most of the one
// last carried to it crosses as the part that differs: what to keep of the last one's start and
// end, and the text between (docs/page-bridge.md, "Payloads that repeat"). The free-measurement
// list comes with every position and, with thousands recorded, is a megabyte of which a few hundred
// bytes changed; carrying it whole cost the web process most of a core.
//
// The page's bridge keeps each listener's last payload text under the number the shell gave it and
// rebuilds a changed one before any listener sees it. Lengths count UTF-16 code units, as the
// page's strings do, and every cut falls between two characters. One memory per page: forget() it
// when the page changes or a batch was not taken, so the next payloads cross whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "messages/event_host.h"

namespace tabulon::shell::bridge {

// A payload as the changed part of a kept one: the kept text's first `head` and last `tail` code
// units, with `middle` between them.
struct PayloadChange {
  std::uint32_t base = 0;
  std::uint32_t head = 0;
  std::uint32_t tail = 0;
  std::string middle;
  friend bool operator==(const PayloadChange&, const PayloadChange&) = default;
};

// How one payload crosses. `keep` (non-zero) asks the page to keep the payload, rebuilt or whole,
// under that number for its listener; a payload without it crosses whole and the page keeps
// nothing for that listener.
struct CarriedPayload {
  std::uint32_t keep = 0;
  std::optional<PayloadChange> change;
  friend bool operator==(const CarriedPayload&, const CarriedPayload&) = default;
};

class RepeatedPayloads {
 public:
  // Payloads shorter than this always cross whole: a change would save next to nothing.
  static constexpr std::size_t kSmallestKept = 4096;
  // Listeners remembered at once; beyond it (a page that keeps listening anew) all are forgotten.
  static constexpr std::size_t kMostListeners = 64;

  // How `payload` crosses to the listener `listener` (listener_key). An empty key (an event that
  // reports something that happened) never repeats and crosses whole.
  CarriedPayload carry(const std::string& listener, const SharedJson& payload);
  void forget();

 private:
  struct Kept {
    std::uint32_t number = 0;
    SharedJson text;
    std::size_t units = 0;  // its length in UTF-16 code units
  };
  std::map<std::string, Kept, std::less<>> kept_;
  std::uint32_t last_number_ = 0;
};

// UTF-16 code units of a UTF-8 text.
std::size_t utf16_length(std::string_view utf8);
// `base` with `change` applied, all lengths in UTF-16 code units: the page's rebuild, for tests.
std::optional<std::string> rebuilt_payload(std::string_view base, const PayloadChange& change);

}  // namespace tabulon::shell::bridge
