// What a hostile or careless gage calibration file can cost: the reader's memory against the
// text's size, the refusal of a grid longer than any set-up allows, and the longest cell the export
// writes, on which the import's file-size bound rests.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "model/import_export/gage_calibration_reader.h"
#include "model/import_export/gage_calibration_writer.h"

// The heap this test program holds, counted while a meter runs: every allocation of the program
// goes through here, and costs one relaxed load while no meter runs.
namespace {

std::atomic<bool> g_heap_metering{false};
std::atomic<long long> g_heap_live{0};
std::atomic<long long> g_heap_peak{0};

void* metered_allocation(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  if (g_heap_metering.load(std::memory_order_relaxed)) {
    const long long live = g_heap_live += static_cast<long long>(malloc_usable_size(block));
    long long peak = g_heap_peak.load();
    while (live > peak && !g_heap_peak.compare_exchange_weak(peak, live)) {
    }
  }
  return block;
}

void metered_release(void* block) noexcept {
  if (block != nullptr && g_heap_metering.load(std::memory_order_relaxed)) {
    g_heap_live -= static_cast<long long>(malloc_usable_size(block));
  }
  std::free(block);
}

}  // namespace

// NOLINTBEGIN(misc-new-delete-overloads): the replaceable global forms, all of them.
void* operator new(std::size_t size) { return metered_allocation(size); }
void* operator new[](std::size_t size) { return metered_allocation(size); }
void operator delete(void* block) noexcept { metered_release(block); }
void operator delete[](void* block) noexcept { metered_release(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { metered_release(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept { metered_release(block); }
// NOLINTEND(misc-new-delete-overloads)

namespace tabulon::model {
namespace {

// The most heap that `work` held at once beyond what was held before it.
template <class Work>
long long peak_heap_of(Work&& work) {
  g_heap_live = 0;
  g_heap_peak = 0;
  g_heap_metering = true;
  work();
  g_heap_metering = false;
  return g_heap_peak.load();
}

// A calibration file whose grid is `cells` copies of `cell`, written as tightly as JSON allows.
std::string tight_file(const std::string& cell, std::size_t cells) {
  std::string text = R"({"linear_scale_x":1,"linear_scale_y":1,"reference_distance":1,"x_range":1,"y_range":1,)"
                     R"("calibration_points":{"cols":1,"data":[)";
  text.reserve(text.size() + cells * (cell.size() + 1) + 8);
  for (std::size_t i = 0; i < cells; ++i) {
    if (i != 0) text += ',';
    text += cell;
  }
  return text + "]}}";
}

TEST(GageCalibrationBounds, ReadingKeepsMemoryWithinAFewTimesTheText) {
  // The smallest texts per cell are the worst case: each costs one cell of the record.
  for (const std::string cell : {"null", "[1,2]", R"({"x":1,"y":2})"}) {
    // More cells than any grid set-up allows, so that the text dwarfs everything else held.
    const std::size_t many = 200000;
    const std::string text = tight_file(cell, many);
    std::size_t cells = 0;
    const long long peak = peak_heap_of([&] {
      auto read = deserialize_gage_calibration(text, many);
      ASSERT_TRUE(read) << read.error().message;
      cells = read->calibration_points.data.size();
    });
    EXPECT_EQ(cells, many) << cell;
    // The cells (24 bytes each, exactly as many as the text holds) and the parser's own copy of a
    // run of literals, which it keeps for its error messages.
    EXPECT_LE(peak, static_cast<long long>(7 * text.size())) << cell << ": " << peak << " bytes for a text of "
                                                              << text.size();
  }
}

TEST(GageCalibrationBounds, AGridLongerThanAnySetUpAllowsIsRefusedWhereItGoesBeyond) {
  const std::string at_cap = tight_file("null", 3);
  EXPECT_TRUE(deserialize_gage_calibration(at_cap, 3));

  // Reading stops at the first cell too many: the broken text after it is never reached.
  const std::string beyond = tight_file("null", 4) + "{broken";
  auto read = deserialize_gage_calibration(beyond, 3);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "grid data holds more than 3 cells");
  EXPECT_EQ(read.error().line, 1u);
  EXPECT_EQ(read.error().column, beyond.rfind("null") + 1);  // on the fourth cell

  // The program's own bound is the grid set-ups' cell cap.
  auto full = deserialize_gage_calibration(tight_file("null", kMaxCalibrationCells + 1));
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message, "grid data holds more than " + std::to_string(kMaxCalibrationCells) + " cells");
}

TEST(GageCalibrationBounds, NoExportedCellIsLongerThanTheFileBoundAssumes) {
  // Numbers of the most characters the notation writes: 17 digits, a sign, an exponent of three.
  GageCalibration file;
  const std::size_t cells = 1000;
  file.calibration_points.cols = 1;
  file.calibration_points.data.assign(cells, PointMM{-1.2345678901234567e-300, -2.2250738585072014e-308});
  const std::size_t filled = serialize_gage_calibration(file).size();
  file.calibration_points.data.assign(1, PointMM{-1.2345678901234567e-300, -2.2250738585072014e-308});
  const std::size_t one = serialize_gage_calibration(file).size();
  EXPECT_EQ((filled - one) % (cells - 1), 0u);
  EXPECT_EQ((filled - one) / (cells - 1), kLongestExportedCellBytes);
}

}  // namespace
}  // namespace tabulon::model
