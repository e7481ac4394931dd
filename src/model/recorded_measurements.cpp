#include "model/recorded_measurements.h"

#include "messages/measurement_records.h"
#include "model/page_measurement.h"
#include "wire/json_writer.h"

namespace tabulon::model {
namespace {

constexpr std::string_view kListStart = R"({"measurements":[)";
constexpr std::string_view kListEnd = "]}";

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
  ends_.push_back(json_.size());
  last_ = {};
}

bool RecordedMeasurements::rename(const Uuid& uuid, std::string name) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    MeasurementId& id = measurement_id(items_[i]);
    if (id.uuid != uuid) continue;
    id.name = std::move(name);
    // Only this item's text is written again; the ones after it move along.
    const std::size_t start = i == 0 ? 0 : ends_[i - 1] + 1;
    std::string item;
    write_item(i, item);
    json_.replace(start, ends_[i] - start, item);
    const std::size_t new_end = start + item.size();
    const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(new_end) - static_cast<std::ptrdiff_t>(ends_[i]);
    for (std::size_t j = i; j < ends_.size(); ++j) ends_[j] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(ends_[j]) + shift);
    last_ = {};
    return true;
  }
  return false;
}

void RecordedMeasurements::clear() {
  items_.clear();
  json_.clear();
  ends_.clear();
  last_ = {};
}

std::shared_ptr<const std::string> RecordedMeasurements::free_measurement_json(std::string_view in_progress) const {
  if (last_.json && last_.in_progress == in_progress) return last_.json;
  std::string text;
  text.reserve(kListStart.size() + in_progress.size() + 1 + json_.size() + kListEnd.size());
  text += kListStart;
  text += in_progress;
  if (!json_.empty()) {
    text += ',';
    text += json_;
  }
  text += kListEnd;
  last_ = {std::string(in_progress), std::make_shared<const std::string>(std::move(text))};
  return last_.json;
}

}  // namespace tabulon::model
