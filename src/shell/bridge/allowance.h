// A bound on things a page holds at once, counted and sized: take a place for one more, and the
// place is free again when the last copy of it is dropped, on whichever thread that happens. No
// waiting: a place that would pass the bound is refused. Thread-safe.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "shell/bridge/page_bounds.h"

namespace tabulon::shell::bridge {

// A held place; empty when none was given. Copies share the place.
using Place = std::shared_ptr<const void>;

class Allowance : public std::enable_shared_from_this<Allowance> {
 public:
  explicit Allowance(Bound bound) : bound_(bound) {}

  // A place for one more thing of `bytes`, or an empty one when the count or the size would pass
  // the bound.
  Place take(std::size_t bytes);
  // What is held now.
  Bound held() const;

 private:
  void give_back(std::size_t bytes);

  const Bound bound_;
  mutable std::mutex mutex_;
  Bound held_;
};

}  // namespace tabulon::shell::bridge
