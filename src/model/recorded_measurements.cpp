/*
 * Keeps the recorded measurements together with their JSON, joined by commas in one text, so a
 * list update need not write them again. Adding or renaming brings that text and the end offsets
 * up to date, drops the cached list, then calls changed, which numbers the edit and counts unsaved
 * items. free_measurement_json puts the current item in front of the shared text. It fills its
 * caches although it is const, so calls need the same lock as edits.
 */
#include "model/recorded_measurements.h"

#include <algorithm>

#include "messages/measurement_records.h"
#include "model/page_measurement.h"
#include "wire/json_writer.h"

namespace tabulon::model {
namespace {

constexpr std::string_view kListStart = R"({"measurements":[)";

// The end every list shares.
const base::SharedText::Piece& list_end() {
  static const base::SharedText::Piece end = std::make_shared<const std::string>("]}");
  return end;
}

}  // namespace

void RecordedMeasurements::write_item(std::size_t index, std::string& out) const {
  wire::JsonWriter writer;
  messages::write_json(writer, page_measurement(items_[index]));
  out = std::move(writer).text();
}

void RecordedMeasurements::add(RecordedMeasurement measurement) {
  items_.push_back(std::move(measurement));
  std::string item;
  write_item(items_.size() - 1, item);
  if (!json_.empty()) json_ += ',';
  json_ += item;
  // The end offset leaves out the comma that follows: items of 3 and 4 characters end at 3 and 8,
  // and the second starts at 3 + 1 = 4.
  ends_.push_back(json_.size());
  shared_json_ = nullptr;
  last_ = {};
  // The entry must exist before changed reads it, and 0 is never above the saved revision, so the
  // new item is counted as unsaved.
  changed_at_.push_back(0);
  changed(items_.size() - 1);
}

void RecordedMeasurements::changed(std::size_t index) {
  // An item that was saved (or is new, at 0) becomes one more not saved.
  if (changed_at_[index] <= saved_revision_) ++unsaved_count_;
  changed_at_[index] = ++revision_;
  publish();
}

void RecordedMeasurements::saved(std::uint64_t revision) {
  // Saves may end out of order: what a later one wrote stays saved.
  saved_revision_ = std::max(saved_revision_, revision);
  unsaved_count_ = static_cast<std::size_t>(
      std::count_if(changed_at_.begin(), changed_at_.end(), [this](std::uint64_t at) { return at > saved_revision_; }));
  publish();
}

bool RecordedMeasurements::rename(const Uuid& uuid, std::string name) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    MeasurementId& id = measurement_id(items_[i]);
    if (id.uuid != uuid) continue;
    if (id.name == name) return true;  // the page sends the whole name at every edit: nothing changed
    id.name = std::move(name);
    // Only this item's text is written again; the ones after it move along.
    const std::size_t start = i == 0 ? 0 : ends_[i - 1] + 1;
    std::string item;
    write_item(i, item);
    // The old end offset is still needed here, so the offsets are moved only afterwards.
    json_.replace(start, ends_[i] - start, item);
    const std::size_t new_end = start + item.size();
    // The shift is signed because a new name may be shorter. If an item grows from 3 to 5
    // characters, ends of 3 and 8 become 5 and 10.
    const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(new_end) - static_cast<std::ptrdiff_t>(ends_[i]);
    for (std::size_t j = i; j < ends_.size(); ++j) ends_[j] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(ends_[j]) + shift);
    shared_json_ = nullptr;
    last_ = {};
    changed(i);
    return true;
  }
  return false;
}

void RecordedMeasurements::clear() {
  items_.clear();
  json_.clear();
  ends_.clear();
  shared_json_ = nullptr;
  last_ = {};
  changed_at_.clear();
  // The revision goes on counting instead of restarting, so a save begun before the clear and
  // reported later cannot mark items added since as saved.
  ++revision_;
  unsaved_count_ = 0;
  publish();
}

std::shared_ptr<const base::SharedText> RecordedMeasurements::free_measurement_json(std::string_view in_progress) const {
  // Comparing the current item's text is enough, since add, rename and clear empty last_ whenever
  // the recorded part changes.
  if (last_.json && last_.in_progress == in_progress) return last_.json;
  std::string start;
  start.reserve(kListStart.size() + in_progress.size() + 1);
  start += kListStart;
  start += in_progress;
  std::vector<base::SharedText::Piece> pieces;
  if (!json_.empty()) {
    start += ',';
    // One copy of the recorded text serves all lists until the next edit. An edit only lets go of
    // this pointer, so lists already handed out keep their text.
    if (!shared_json_) shared_json_ = std::make_shared<const std::string>(json_);
    pieces = {std::make_shared<const std::string>(std::move(start)), shared_json_, list_end()};
  } else {
    pieces = {std::make_shared<const std::string>(std::move(start)), list_end()};
  }
  last_ = {std::string(in_progress), std::make_shared<const base::SharedText>(std::move(pieces))};
  return last_.json;
}

}  // namespace tabulon::model
