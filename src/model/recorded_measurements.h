// The finished measurements the model keeps, in recording order, together with the JSON the
// free-measurement list carries for them. That JSON is written when a measurement is recorded,
// renamed or cleared, never per position line, and every list shares it as one piece until the
// records change: a line whose list has a new item 0 writes that item alone, whatever the number
// of records, and a line whose item 0 did not change hands out the last list again. Guarded by the
// model lock like the rest of the model.
//
// It also knows which records are saved: a record is saved once a CSV file written with it as it
// stands has been kept, and a rename makes it unsaved again. How many are not saved is published
// for the shell, which reads it without the model lock when the main window is closed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/shared_text.h"
#include "model/measurement_state.h"

namespace tabulon::model {

// How many recorded measurements are not saved, as the last change under the model lock left it;
// read on any thread.
class UnsavedMeasurements {
 public:
  std::size_t count() const { return count_.load(std::memory_order_acquire); }

 private:
  friend class RecordedMeasurements;
  std::atomic<std::size_t> count_{0};
};

class RecordedMeasurements {
 public:
  using const_iterator = std::vector<RecordedMeasurement>::const_iterator;

  const std::vector<RecordedMeasurement>& items() const { return items_; }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const RecordedMeasurement& operator[](std::size_t i) const { return items_[i]; }
  const RecordedMeasurement& back() const { return items_.back(); }

  void add(RecordedMeasurement measurement);
  // Gives the measurement with this identifier its new name; false when none has it.
  bool rename(const Uuid& uuid, std::string name);
  void clear();

  // Moves on with every change of the records (one recorded, renamed, or all cleared).
  std::uint64_t revision() const { return revision_; }
  // The records as they stood at `revision` are saved (a file written then has been kept).
  void saved(std::uint64_t revision);
  std::size_t unsaved_count() const { return unsaved_count_; }
  // The published count (only the records change it). A copy publishes to a count of its own.
  std::shared_ptr<UnsavedMeasurements> unsaved_measurements() const { return published_.shared; }

  // The recorded items as the page gets them, each one's JSON object, joined by commas; empty when
  // nothing is recorded.
  const std::string& page_json() const { return json_; }

  // The whole "free-measurement-updated" payload with `in_progress` (item 0, already written) in
  // front of the recorded items: the list's start with item 0 as one piece, the recorded items'
  // text as the next (the same piece in every list until the records change), the list's end. The
  // text of the last call is handed out again while neither item 0 nor the records changed, so an
  // unchanged list is neither written nor compared again.
  std::shared_ptr<const base::SharedText> free_measurement_json(std::string_view in_progress) const;

 private:
  void write_item(std::size_t index, std::string& out) const;
  // The item at `index` changed: it is unsaved from now on.
  void changed(std::size_t index);
  void publish() const {
    // A list moved away from publishes nothing.
    if (published_.shared) published_.shared->count_.store(unsaved_count_, std::memory_order_release);
  }

  // The count the shell reads. A list keeps its own count for good, so that one handed out stays
  // the list's whatever is assigned to it; a new list made as a copy starts one of its own.
  struct Published {
    std::shared_ptr<UnsavedMeasurements> shared = std::make_shared<UnsavedMeasurements>();
    Published() = default;
    Published(const Published& other) { shared->count_.store(value(other)); }
    Published(Published&&) noexcept = default;
    Published& operator=(const Published& other) {
      if (this != &other && shared) shared->count_.store(value(other));
      return *this;
    }
    Published& operator=(Published&& other) noexcept {
      if (this != &other && shared) shared->count_.store(value(other));
      return *this;
    }
    ~Published() = default;

    static std::size_t value(const Published& p) { return p.shared ? p.shared->count() : 0; }
  };

  std::vector<RecordedMeasurement> items_;
  std::string json_;
  std::vector<std::size_t> ends_;  // where each item's JSON ends in `json_`
  // `json_` as the lists share it, made by the first list after the records changed.
  mutable base::SharedText::Piece shared_json_;

  std::uint64_t revision_ = 0;
  std::uint64_t saved_revision_ = 0;
  std::vector<std::uint64_t> changed_at_;  // the revision of each item's last change
  std::size_t unsaved_count_ = 0;
  Published published_;

  struct LastList {
    std::string in_progress;
    std::shared_ptr<const base::SharedText> json;
  };
  mutable LastList last_;
};

}  // namespace tabulon::model
