// The finished measurements the model keeps, in recording order, together with the JSON the
// free-measurement list carries for them. That JSON is written when a measurement is recorded,
// renamed or cleared, never per position line, and every list shares it as one piece until the
// records change: a line whose list has a new item 0 writes that item alone, whatever the number
// of records, and a line whose item 0 did not change hands out the last list again. Guarded by the
// model lock like the rest of the model.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/shared_text.h"
#include "model/measurement_state.h"

namespace tabulon::model {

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

  std::vector<RecordedMeasurement> items_;
  std::string json_;
  std::vector<std::size_t> ends_;  // where each item's JSON ends in `json_`
  // `json_` as the lists share it, made by the first list after the records changed.
  mutable base::SharedText::Piece shared_json_;

  struct LastList {
    std::string in_progress;
    std::shared_ptr<const base::SharedText> json;
  };
  mutable LastList last_;
};

}  // namespace tabulon::model
