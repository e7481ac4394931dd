// Feeds arbitrary text through the gage calibration file reader, as an import reads a chosen file,
// then through the conversion into a grid when its set-up is small. A record read must survive the
// writer and read back the same; a refusal must point inside the text. Nothing may crash or leak.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/import_export/gage_calibration_convert.h"
#include "model/import_export/gage_calibration_reader.h"
#include "model/import_export/gage_calibration_writer.h"
#include "fuzz_failure.h"

using fuzz_support::broken;

namespace {

using namespace tabulon::model;

// Small enough to run often; the real bound is exercised by the tests.
constexpr std::size_t kFuzzMaxCells = 4096;

bool all_finite(const GageCalibration& file) {
  bool finite = std::isfinite(file.linear_scale_x) && std::isfinite(file.linear_scale_y) &&
                std::isfinite(file.reference_distance) && std::isfinite(file.x_range) && std::isfinite(file.y_range);
  for (const auto& cell : file.calibration_points.data) {
    finite = finite && (!cell || (std::isfinite(cell->x) && std::isfinite(cell->y)));
  }
  return finite;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = deserialize_gage_calibration(text, kFuzzMaxCells);
  if (!read) {
    if (read.error().line == 0 || read.error().message.empty()) broken("a refusal without a place or a reason");
    return 0;
  }
  if (read->calibration_points.data.size() > kFuzzMaxCells) broken("more cells than the cap");
  if (all_finite(*read)) {
    auto again = deserialize_gage_calibration(serialize_gage_calibration(*read), kFuzzMaxCells);
    if (!again || !(*again == *read)) broken("the writer's text does not read back the same record");
  }
  // The grid the set-up asks for, when it is small (the set-up check itself runs on any).
  const double columns = read->y_range / read->reference_distance;
  const double rows = read->x_range / read->reference_distance;
  if (std::isfinite(rows) && std::isfinite(columns) && (rows + 2) * (columns + 2) < 1e4) {
    (void)imported_calibration(*read);
  } else {
    (void)check_grid_setup(read->reference_distance * 0.001, read->x_range * 0.001, read->y_range * 0.001);
  }
  return 0;
}
