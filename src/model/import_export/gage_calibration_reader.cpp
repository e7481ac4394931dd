#include "model/import_export/gage_calibration_reader.h"

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <streambuf>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/excerpt.h"
#include "wire/json_reader.h"

namespace tabulon::model {
namespace {

using wire::Json;

// Hands the parser one byte at a time and counts them, so the reader knows how far the parser has
// read when it reports a token.
class CountingBuffer : public std::streambuf {
 public:
  explicit CountingBuffer(std::string_view text) : text_(text) {}
  std::size_t consumed() const { return consumed_; }

 protected:
  int_type underflow() override {
    return consumed_ < text_.size() ? traits_type::to_int_type(text_[consumed_]) : traits_type::eof();
  }
  int_type uflow() override {
    if (consumed_ >= text_.size()) return traits_type::eof();
    return traits_type::to_int_type(text_[consumed_++]);
  }

 private:
  std::string_view text_;
  std::size_t consumed_ = 0;
};

// Far deeper than a calibration file goes.
constexpr std::size_t kMaxDepth = 128;

constexpr std::array<std::string_view, 6> kCalibrationFields{
    "linear_scale_x", "linear_scale_y", "reference_distance", "x_range", "y_range", "calibration_points"};
constexpr std::size_t kGridField = 5;
constexpr std::array<std::string_view, 2> kOrderNames{"RowMajor", "ColumnMajor"};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A refusal on the byte at `offset`.
struct ReadFault {
  std::string message;
  std::size_t offset = 0;
};

// What a value stands for, from where it stands in the record.
enum class ValueRole { Calibration, Number, Grid, Cols, Data, Cell, Order, OrderValue, Skipped };

// An open object or list and what it is. Skipped: its content does not matter (a key of another
// version, elements past a refusal, anything after the first refusal).
enum class ContainerShape {
  CalibrationObject,
  CalibrationList,
  GridObject,
  GridList,
  DataList,
  PointObject,
  PointList,
  OrderObject,
  Skipped,
};

struct OpenContainer {
  ContainerShape shape = ContainerShape::Skipped;
  std::size_t start = 0;        // offset of the opening bracket
  std::size_t count = 0;        // values so far
  ValueRole member = ValueRole::Skipped;  // objects: the role of the value after the last key
  std::size_t field = 0;        // objects: which field that value fills
};

struct GridParts {
  std::optional<std::size_t> cols;
  bool has_data = false;
  std::size_t cell_count = 0;
  std::vector<std::optional<PointMM>> cells;  // only while building
  std::optional<GridOrder> order;
  // A refusal of a grid list's first element counts only once the list proves long enough.
  std::optional<ReadFault> pending_cols;
};

struct PointParts {
  std::array<std::optional<double>, 2> coordinates;
  std::array<std::optional<ReadFault>, 2> pending;  // a point list's two numbers, as for the grid list
};

// An order given as a map: only a map of exactly one name to null names an order.
struct OrderParts {
  std::optional<std::string> name;
  bool several_names = false;
  bool value_is_for_name = false;
  Json value;
};

// Whether a pass keeps the grid's cells or only counts them.
enum class CellPass { Count, Keep };

// Reads the record while the parser reads, through its SAX interface, keeping nothing but the
// record. Reading goes on after the first refusal without storing anything, so that a syntax
// error later in the text is still what is reported (the parser's verdict comes first), except
// for an oversized grid, which stops reading at once. A counting pass finds every refusal and the
// number of cells; a keeping pass, given that number, fills a list of exactly that size.
class RecordBuilder : public nlohmann::json_sax<Json> {
 public:
  RecordBuilder(std::string_view text, const CountingBuffer& input, std::size_t max_cells, CellPass cells,
                std::size_t cells_expected = 0)
      : text_(text), input_(input), max_cells_(max_cells), keep_cells_(cells == CellPass::Keep),
        cells_expected_(cells_expected) {}

  bool null() override { return scalar(Json(nullptr), last_read()); }
  bool boolean(bool value) override { return scalar(Json(value), last_read()); }
  bool number_integer(number_integer_t value) override { return scalar(Json(value), number_end()); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value), number_end()); }
  bool number_float(number_float_t value, const string_t& /*text*/) override {
    return scalar(Json(value), number_end());
  }
  bool string(string_t& value) override { return scalar(Json(std::move(value)), last_read()); }
  bool binary(binary_t& /*value*/) override { return false; }  // not produced by text input

  bool start_object(std::size_t /*size*/) override { return open(true); }
  bool key(string_t& name) override;
  bool end_object() override { return close(); }
  bool start_array(std::size_t /*size*/) override { return open(false); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& error) override {
    syntax_failure_ = std::make_pair(std::string(error.what()), position);
    return false;
  }

  bool complete() const { return has_root_ && stack_.empty(); }
  std::size_t cursor() const { return cursor_; }
  // The parser's own message and how many bytes it had read.
  const std::optional<std::pair<std::string, std::size_t>>& syntax_failure() const { return syntax_failure_; }
  // The refusal that stopped reading before the end.
  const std::optional<ReadFault>& stopped() const { return stopped_; }
  // The first refusal of the record, in text order.
  const std::optional<ReadFault>& refusal() const { return refusal_; }
  std::optional<GageCalibration>& result() { return result_; }
  // The cells of the record's grid.
  std::size_t cells_counted() const { return cells_counted_; }

 private:
  bool failed() const { return refusal_.has_value() || stopped_.has_value(); }
  void fail(ReadFault fault) {
    if (!failed()) refusal_ = std::move(fault);
  }
  // A refusal of the value being read, or pending where its list must first prove long enough.
  void report(ReadFault fault);
  bool commit_pending_point();
  void add_cell(std::optional<PointMM> cell) {
    ++grid_.cell_count;
    if (keep_cells_) grid_.cells.push_back(cell);
  }

  // Offset of the last byte the parser has taken.
  std::size_t last_read() const { return input_.consumed() == 0 ? 0 : input_.consumed() - 1; }
  // Where the token being reported begins: past blanks and one separator since the last token.
  std::size_t token_start() const {
    std::size_t i = cursor_;
    while (i < text_.size() && is_blank(text_[i])) ++i;
    if (i < text_.size() && (text_[i] == ',' || text_[i] == ':')) ++i;
    while (i < text_.size() && is_blank(text_[i])) ++i;
    return i;
  }
  // The parser reads one byte past a number, so its last character is found in the text.
  std::size_t number_end() const {
    std::size_t end = token_start();
    while (end + 1 < text_.size() && std::string_view("0123456789+-.eE").find(text_[end + 1]) != std::string_view::npos) {
      ++end;
    }
    return end;
  }

  ValueRole enter_value(std::size_t start);
  void store_number(double value);
  bool scalar(Json value, std::size_t end);
  bool open(bool object);
  bool close();
  void finish_grid(std::size_t end);
  void finish_order(std::size_t start);
  void finish_calibration(std::size_t end, const OpenContainer& frame);

  std::string_view text_;
  const CountingBuffer& input_;
  std::size_t max_cells_;
  bool keep_cells_;
  std::size_t cells_expected_;
  std::size_t cells_counted_ = 0;
  std::vector<OpenContainer> stack_;
  bool has_root_ = false;
  std::size_t cursor_ = 0;

  std::array<std::optional<double>, 5> numbers_;
  std::optional<CalibrationPoints> points_;
  GridParts grid_;
  PointParts point_;
  OrderParts order_;
  std::optional<GageCalibration> result_;

  std::optional<std::pair<std::string, std::size_t>> syntax_failure_;
  std::optional<ReadFault> stopped_;
  std::optional<ReadFault> refusal_;
};

void RecordBuilder::report(ReadFault fault) {
  if (!stack_.empty()) {
    const OpenContainer& parent = stack_.back();
    const std::size_t index = parent.count - 1;
    if (parent.shape == ContainerShape::PointList && index < 2) {
      if (!point_.pending[index]) point_.pending[index] = std::move(fault);
      return;
    }
    if (parent.shape == ContainerShape::GridList && index == 0) {
      if (!grid_.pending_cols) grid_.pending_cols = std::move(fault);
      return;
    }
  }
  fail(std::move(fault));
}

// A point list of at least two elements: its first number's refusal, else its second's.
bool RecordBuilder::commit_pending_point() {
  for (std::optional<ReadFault>& pending : point_.pending) {
    if (pending) {
      fail(std::move(*pending));
      return true;
    }
  }
  return false;
}

// Counts the value in its container and says what it is.
ValueRole RecordBuilder::enter_value(std::size_t start) {
  if (stack_.empty()) {
    has_root_ = true;
    return failed() ? ValueRole::Skipped : ValueRole::Calibration;
  }
  OpenContainer& parent = stack_.back();
  const std::size_t index = parent.count++;
  if (failed()) return ValueRole::Skipped;
  switch (parent.shape) {
    case ContainerShape::CalibrationObject:
    case ContainerShape::GridObject:
    case ContainerShape::PointObject: return parent.member;
    case ContainerShape::CalibrationList:
      if (index < kGridField) return ValueRole::Number;
      if (index == kGridField) return ValueRole::Grid;
      if (index == kCalibrationFields.size()) fail({"trailing characters", start});
      return ValueRole::Skipped;
    case ContainerShape::GridList:
      if (index == 0) return ValueRole::Cols;
      if (index == 1) {
        if (grid_.pending_cols) {
          fail(std::move(*grid_.pending_cols));
          return ValueRole::Skipped;
        }
        return ValueRole::Data;
      }
      if (index == 2) return ValueRole::Order;
      if (index == 3) fail({"trailing characters", start});
      return ValueRole::Skipped;
    case ContainerShape::DataList:
      if (index >= max_cells_) {
        stopped_ = ReadFault{"grid data holds more than " + std::to_string(max_cells_) + " cells", start};
        return ValueRole::Skipped;
      }
      return ValueRole::Cell;
    case ContainerShape::PointList:
      if (index < 2) return ValueRole::Number;
      if (index == 2 && !commit_pending_point()) fail({"trailing characters", start});
      return ValueRole::Skipped;
    case ContainerShape::OrderObject: return ValueRole::OrderValue;
    case ContainerShape::Skipped: return ValueRole::Skipped;
  }
  return ValueRole::Skipped;
}

void RecordBuilder::store_number(double value) {
  const OpenContainer& parent = stack_.back();
  const bool object = parent.shape == ContainerShape::CalibrationObject || parent.shape == ContainerShape::PointObject;
  const std::size_t field = object ? parent.field : parent.count - 1;
  if (parent.shape == ContainerShape::CalibrationObject || parent.shape == ContainerShape::CalibrationList) {
    numbers_[field] = value;
  } else {
    point_.coordinates[field] = value;
  }
}

bool RecordBuilder::key(string_t& name) {
  OpenContainer& object = stack_.back();
  const std::size_t key_end = last_read();
  cursor_ = key_end + 1;
  object.member = ValueRole::Skipped;
  if (failed()) return true;
  switch (object.shape) {
    case ContainerShape::CalibrationObject: {
      std::size_t field = 0;
      while (field < kCalibrationFields.size() && kCalibrationFields[field] != name) ++field;
      if (field == kCalibrationFields.size()) return true;  // keys of other versions are skipped
      const bool seen = field == kGridField ? points_.has_value() : numbers_[field].has_value();
      if (seen) {
        fail({wire::duplicate_field(name), key_end});
        return true;
      }
      object.member = field == kGridField ? ValueRole::Grid : ValueRole::Number;
      object.field = field;
      return true;
    }
    case ContainerShape::GridObject: {
      const bool repeated = (name == "cols" && grid_.cols) || (name == "data" && grid_.has_data) ||
                            (name == "order" && grid_.order);
      if (repeated) {
        fail({wire::duplicate_field(name), key_end});
      } else if (name == "cols") {
        object.member = ValueRole::Cols;
      } else if (name == "data") {
        object.member = ValueRole::Data;
      } else if (name == "order") {
        object.member = ValueRole::Order;
      } else {
        fail({"unknown field `" + base::excerpt(name) + "`, expected " + wire::one_of({"cols", "data", "order"}),
              key_end});
      }
      return true;
    }
    case ContainerShape::PointObject: {
      const std::size_t field = name == "x" ? 0 : name == "y" ? 1 : 2;
      if (field == 2) return true;  // other keys are skipped
      if (point_.coordinates[field]) {
        fail({wire::duplicate_field(name), key_end});
        return true;
      }
      object.member = ValueRole::Number;
      object.field = field;
      return true;
    }
    case ContainerShape::OrderObject:
      // As a map reads it: one entry per name, the last value given for it.
      if (!order_.name) order_.name = name;
      order_.value_is_for_name = *order_.name == name;
      order_.several_names = order_.several_names || !order_.value_is_for_name;
      return true;
    default: return true;
  }
}

bool RecordBuilder::scalar(Json value, std::size_t end) {
  const std::size_t start = token_start();
  cursor_ = end + 1;
  const ValueRole role = enter_value(start);
  if (stopped_) return false;
  switch (role) {
    case ValueRole::Calibration: report({wire::invalid_type(value, "struct GageCalibration"), end}); break;
    case ValueRole::Number: {
      auto read = wire::read_f64(value);
      if (!read) {
        report({std::move(read).error(), end});
      } else {
        store_number(*read);
      }
      break;
    }
    case ValueRole::Grid: report({wire::invalid_type(value, "struct Grid"), end}); break;
    case ValueRole::Cols: {
      auto read = wire::read_usize(value);
      if (!read) {
        report({std::move(read).error(), end});
      } else {
        grid_.cols = static_cast<std::size_t>(*read);
      }
      break;
    }
    case ValueRole::Data: report({wire::invalid_type(value, "a sequence"), end}); break;
    case ValueRole::Cell:
      if (value.is_null()) {
        add_cell(std::nullopt);
      } else {
        report({wire::invalid_type(value, "struct PointMM"), end});
      }
      break;
    case ValueRole::Order: {
      auto read = wire::read_unit_variant(value, kOrderNames);
      if (!read) {
        report({std::move(read).error(), end});
      } else {
        grid_.order = *read == 0 ? GridOrder::RowMajor : GridOrder::ColumnMajor;
      }
      break;
    }
    case ValueRole::OrderValue:
      if (order_.value_is_for_name) order_.value = std::move(value);
      break;
    case ValueRole::Skipped: break;
  }
  return true;
}

bool RecordBuilder::open(bool object) {
  // Frames are few and small, but the parser's own state grows with the depth.
  if (stack_.size() >= kMaxDepth) {
    syntax_failure_ = std::make_pair(std::string("recursion limit exceeded"), input_.consumed());
    return false;
  }
  const std::size_t start = token_start();
  cursor_ = start + 1;
  const ValueRole role = enter_value(start);
  if (stopped_) return false;
  // What the value readers see of a container in a place for a scalar: an empty one of its kind.
  const Json empty = object ? Json::object() : Json::array();
  ContainerShape shape = ContainerShape::Skipped;
  switch (role) {
    case ValueRole::Calibration:
      shape = object ? ContainerShape::CalibrationObject : ContainerShape::CalibrationList;
      break;
    case ValueRole::Number: report({wire::read_f64(empty).error(), start}); break;
    case ValueRole::Grid:
      shape = object ? ContainerShape::GridObject : ContainerShape::GridList;
      grid_ = {};
      break;
    case ValueRole::Cols: report({wire::read_usize(empty).error(), start}); break;
    case ValueRole::Data:
      if (object) {
        report({wire::invalid_type(empty, "a sequence"), start});
      } else {
        shape = ContainerShape::DataList;
        grid_.has_data = true;
        if (keep_cells_) grid_.cells.reserve(cells_expected_);
      }
      break;
    case ValueRole::Cell:
      shape = object ? ContainerShape::PointObject : ContainerShape::PointList;
      point_ = {};
      break;
    case ValueRole::Order:
      if (object) {
        shape = ContainerShape::OrderObject;
        order_ = {};
      } else {
        report({wire::read_unit_variant(empty, kOrderNames).error(), start});
      }
      break;
    case ValueRole::OrderValue:
      if (order_.value_is_for_name) order_.value = empty;
      break;
    case ValueRole::Skipped: break;
  }
  stack_.push_back(OpenContainer{shape, start});
  return true;
}

bool RecordBuilder::close() {
  const std::size_t end = token_start();
  cursor_ = end + 1;
  const OpenContainer frame = stack_.back();
  stack_.pop_back();
  if (failed()) return true;
  switch (frame.shape) {
    case ContainerShape::CalibrationObject:
    case ContainerShape::CalibrationList: finish_calibration(end, frame); break;
    case ContainerShape::GridObject:
      if (!grid_.cols) {
        report({wire::missing_field("cols"), end});
      } else if (!grid_.has_data) {
        report({wire::missing_field("data"), end});
      } else {
        finish_grid(end);
      }
      break;
    case ContainerShape::GridList:
      if (frame.count < 2) {
        report({wire::invalid_length(frame.count, "struct Grid with 2 or 3 elements"), end});
      } else {
        finish_grid(end);
      }
      break;
    case ContainerShape::PointObject:
      if (!point_.coordinates[0]) {
        report({wire::missing_field("x"), end});
      } else if (!point_.coordinates[1]) {
        report({wire::missing_field("y"), end});
      } else {
        add_cell(PointMM{*point_.coordinates[0], *point_.coordinates[1]});
      }
      break;
    case ContainerShape::PointList:
      if (frame.count < 2) {
        report({wire::invalid_length(frame.count, "struct PointMM with 2 elements"), end});
      } else if (!commit_pending_point()) {
        add_cell(PointMM{*point_.coordinates[0], *point_.coordinates[1]});
      }
      break;
    case ContainerShape::OrderObject: finish_order(frame.start); break;
    case ContainerShape::DataList:
    case ContainerShape::Skipped: break;
  }
  return true;
}

// The row count is not stored: the cells must fill whole rows.
void RecordBuilder::finish_grid(std::size_t end) {
  const std::size_t cells = grid_.cell_count;
  const std::size_t cols = *grid_.cols;
  if (cols == 0 && cells != 0) {
    report({"grid data holds " + std::to_string(cells) + " cells but the grid has no columns", end});
    return;
  }
  if (cols != 0 && cells % cols != 0) {
    report({"grid data holds " + std::to_string(cells) + " cells, which is not a whole number of rows of " +
                std::to_string(cols) + " columns",
            end});
    return;
  }
  cells_counted_ = cells;
  points_ = CalibrationPoints{cells == 0 ? 0 : cols, std::move(grid_.cells), grid_.order.value_or(GridOrder::RowMajor)};
}

// A map of one name to null; any other map is refused where it begins.
void RecordBuilder::finish_order(std::size_t start) {
  if (!order_.name || order_.several_names) {
    report({wire::invalid_value("map", "map with a single key"), start});
    return;
  }
  Json map = Json::object();
  map[*order_.name] = std::move(order_.value);
  auto read = wire::read_unit_variant(map, kOrderNames);
  if (!read) {
    report({std::move(read).error(), start});
    return;
  }
  grid_.order = *read == 0 ? GridOrder::RowMajor : GridOrder::ColumnMajor;
}

void RecordBuilder::finish_calibration(std::size_t end, const OpenContainer& frame) {
  if (frame.shape == ContainerShape::CalibrationList && frame.count < kCalibrationFields.size()) {
    report({wire::invalid_length(frame.count, "struct GageCalibration with 6 elements"), end});
    return;
  }
  for (std::size_t field = 0; field < numbers_.size(); ++field) {
    if (!numbers_[field]) {
      report({wire::missing_field(kCalibrationFields[field]), end});
      return;
    }
  }
  if (!points_) {
    report({wire::missing_field(kCalibrationFields[kGridField]), end});
    return;
  }
  result_ = GageCalibration{*numbers_[0], *numbers_[1], *numbers_[2], *numbers_[3], *numbers_[4], std::move(*points_)};
}

// The position after `count` bytes: line from 1, column = bytes since the last line feed.
GageReadError read_error_after(std::string_view text, std::string message, std::size_t count) {
  GageReadError error{std::move(message), 1, 0};
  for (std::size_t i = 0; i < count && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++error.line;
      error.column = 0;
    } else {
      ++error.column;
    }
  }
  return error;
}

// An error on the byte at `offset`.
GageReadError read_error_at(std::string_view text, ReadFault fault) {
  return read_error_after(text, std::move(fault.message), fault.offset + 1);
}

// "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error …" → "syntax error …"
std::string parser_message(const std::string& what) {
  const std::size_t at = what.find("parse error");
  const std::size_t colon = at == std::string::npos ? std::string::npos : what.find(": ", at);
  return colon == std::string::npos ? what : what.substr(colon + 2);
}

// One pass over the text: the record (its grid empty when only counted) and its number of cells.
struct PassOutcome {
  GageCalibration record;
  std::size_t cells = 0;
};

base::Expected<PassOutcome, GageReadError> read_pass(std::string_view text, std::size_t max_cells, CellPass cells,
                                                    std::size_t cells_expected) {
  CountingBuffer buffer(text);
  std::istream stream(&buffer);
  RecordBuilder builder(text, buffer, max_cells, cells, cells_expected);
  // Not strict: the parser stops after the first value, and what follows is checked below.
  const bool parsed = Json::sax_parse(stream, &builder, Json::input_format_t::json, false);
  if (const auto& stopped = builder.stopped()) return base::unexpected(read_error_at(text, *stopped));
  if (!parsed || !builder.complete()) {
    if (const auto& failure = builder.syntax_failure()) {
      return base::unexpected(read_error_after(text, parser_message(failure->first), failure->second));
    }
    return base::unexpected(read_error_after(text, "EOF while parsing a value", text.size()));
  }
  std::size_t rest = builder.cursor();
  while (rest < text.size() && is_blank(text[rest])) ++rest;
  if (rest < text.size()) return base::unexpected(read_error_at(text, {"trailing characters", rest}));
  if (const auto& refusal = builder.refusal()) return base::unexpected(read_error_at(text, *refusal));
  return PassOutcome{std::move(*builder.result()), builder.cells_counted()};
}

}  // namespace

base::Expected<GageCalibration, GageReadError> deserialize_gage_calibration(std::string_view text,
                                                                            std::size_t max_cells) {
  // The first pass finds any refusal and how many cells the grid holds, so that the second keeps
  // them in a list of exactly that size: memory stays within a few times the text's size.
  auto counted = read_pass(text, max_cells, CellPass::Count, 0);
  if (!counted) return base::unexpected(std::move(counted).error());
  auto kept = read_pass(text, max_cells, CellPass::Keep, counted->cells);
  if (!kept) return base::unexpected(std::move(kept).error());
  return std::move(kept->record);
}

}  // namespace tabulon::model
