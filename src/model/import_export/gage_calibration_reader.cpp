#include "model/import_export/gage_calibration_reader.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <istream>
#include <optional>
#include <streambuf>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "wire/json_reader.h"

namespace tabulon::model {
namespace {

using wire::Json;

// A parsed value with where it stands in the text (byte offsets of its first and last character).
// Objects keep their members in text order, duplicates included: whether a repeated key is an
// error depends on the record that reads it.
struct Node {
  Json scalar;  // null, boolean, number or string; unused for containers
  bool is_object = false;
  bool is_array = false;
  std::vector<std::string> keys;        // objects
  std::vector<std::size_t> key_ends;    // objects: offset of each key's closing quote
  std::vector<Node> values;             // object members or list elements
  std::size_t start = 0;
  std::size_t end = 0;
};

// Hands the parser one byte at a time and counts them, so the tree builder knows how far the
// parser has read when it reports a token.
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

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Builds the Node tree through the parser's SAX interface.
class TreeBuilder : public nlohmann::json_sax<Json> {
 public:
  TreeBuilder(std::string_view text, const CountingBuffer& input) : text_(text), input_(input) {}

  bool null() override { return scalar(Json(nullptr)); }
  bool boolean(bool value) override { return scalar(Json(value)); }
  bool number_integer(number_integer_t value) override { return number(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return number(Json(value)); }
  bool number_float(number_float_t value, const string_t& /*text*/) override { return number(Json(value)); }
  bool string(string_t& value) override { return scalar(Json(value)); }
  bool binary(binary_t& /*value*/) override { return false; }  // not produced by text input

  bool start_object(std::size_t /*size*/) override { return open(true); }
  bool key(string_t& value) override {
    Node& object = *stack_.back();
    object.keys.push_back(value);
    object.key_ends.push_back(last_read());
    cursor_ = last_read() + 1;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t /*size*/) override { return open(false); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& error) override {
    failure_ = std::make_pair(std::string(error.what()), position);
    return false;
  }

  Node& root() { return root_; }
  bool complete() const { return has_root_ && stack_.empty(); }
  std::size_t cursor() const { return cursor_; }
  // The parser's own message and how many bytes it had read.
  const std::optional<std::pair<std::string, std::size_t>>& failure() const { return failure_; }

 private:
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

  Node& place() {
    if (stack_.empty()) {
      has_root_ = true;
      return root_;
    }
    return stack_.back()->values.emplace_back();
  }

  bool scalar(Json value) {
    const std::size_t start = token_start();
    Node& node = place();
    node.scalar = std::move(value);
    node.start = start;
    node.end = last_read();
    cursor_ = node.end + 1;
    return true;
  }

  // The parser reads one byte past a number, so its end is found in the text.
  bool number(Json value) {
    const std::size_t start = token_start();
    std::size_t end = start;
    while (end + 1 < text_.size() && std::string_view("0123456789+-.eE").find(text_[end + 1]) != std::string_view::npos) {
      ++end;
    }
    Node& node = place();
    node.scalar = std::move(value);
    node.start = start;
    node.end = end;
    cursor_ = end + 1;
    return true;
  }

  bool open(bool object) {
    const std::size_t start = token_start();
    Node& node = place();
    node.is_object = object;
    node.is_array = !object;
    node.start = start;
    node.end = start;
    stack_.push_back(&node);
    cursor_ = start + 1;
    return true;
  }

  bool close() {
    const std::size_t end = token_start();
    stack_.back()->end = end;
    stack_.pop_back();
    cursor_ = end + 1;
    return true;
  }

  std::string_view text_;
  const CountingBuffer& input_;
  Node root_;
  bool has_root_ = false;
  // Open containers; a parent's element list only grows after its open child was closed, so the
  // pointers stay valid.
  std::vector<Node*> stack_;
  std::size_t cursor_ = 0;
  std::optional<std::pair<std::string, std::size_t>> failure_;
};

// Reads the records from the tree, failing where a strict record reader would.
class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : text_(text) {}

  // The position after `count` bytes: line from 1, column = bytes since the last line feed.
  GageReadError error_after(std::string message, std::size_t count) const {
    GageReadError error{std::move(message), 1, 0};
    for (std::size_t i = 0; i < count && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++error.line;
        error.column = 0;
      } else {
        ++error.column;
      }
    }
    return error;
  }
  // An error on the byte at `offset`.
  GageReadError error_at(std::string message, std::size_t offset) const {
    return error_after(std::move(message), offset + 1);
  }
  // A value of the wrong kind: scalars are reported where they end, containers where they begin.
  GageReadError error_on(std::string message, const Node& node) const {
    return error_at(std::move(message), node.is_object || node.is_array ? node.start : node.end);
  }

  wire::Expected<double, GageReadError> number(const Node& node) const {
    auto read = wire::read_f64(as_json(node));
    if (!read) return wire::unexpected(error_on(std::move(read).error(), node));
    return *read;
  }

  wire::Expected<PointMM, GageReadError> point(const Node& node) const {
    if (node.is_array) {
      if (node.values.size() < 2) {
        return wire::unexpected(error_at(wire::invalid_length(node.values.size(), "struct PointMM with 2 elements"),
                                         node.end));
      }
      auto x = number(node.values[0]);
      if (!x) return wire::unexpected(std::move(x).error());
      auto y = number(node.values[1]);
      if (!y) return wire::unexpected(std::move(y).error());
      if (node.values.size() > 2) return wire::unexpected(error_at("trailing characters", node.values[2].start));
      return PointMM{*x, *y};
    }
    if (!node.is_object) return wire::unexpected(error_on(wire::invalid_type(as_json(node), "struct PointMM"), node));
    std::array<std::optional<double>, 2> coordinates;
    for (std::size_t m = 0; m < node.keys.size(); ++m) {
      const std::size_t field = node.keys[m] == "x" ? 0 : node.keys[m] == "y" ? 1 : 2;
      if (field == 2) continue;  // other keys are skipped
      if (coordinates[field]) return wire::unexpected(error_at(wire::duplicate_field(node.keys[m]), node.key_ends[m]));
      auto value = number(node.values[m]);
      if (!value) return wire::unexpected(std::move(value).error());
      coordinates[field] = *value;
    }
    if (!coordinates[0]) return wire::unexpected(error_at(wire::missing_field("x"), node.end));
    if (!coordinates[1]) return wire::unexpected(error_at(wire::missing_field("y"), node.end));
    return PointMM{*coordinates[0], *coordinates[1]};
  }

  wire::Expected<std::vector<std::optional<PointMM>>, GageReadError> data(const Node& node) const {
    if (!node.is_array) return wire::unexpected(error_on(wire::invalid_type(as_json(node), "a sequence"), node));
    std::vector<std::optional<PointMM>> cells;
    cells.reserve(node.values.size());
    for (const Node& element : node.values) {
      if (!element.is_object && !element.is_array && element.scalar.is_null()) {
        cells.emplace_back();
        continue;
      }
      auto read = point(element);
      if (!read) return wire::unexpected(std::move(read).error());
      cells.emplace_back(*read);
    }
    return cells;
  }

  wire::Expected<std::size_t, GageReadError> cols(const Node& node) const {
    auto read = wire::read_usize(as_json(node));
    if (!read) return wire::unexpected(error_on(std::move(read).error(), node));
    return static_cast<std::size_t>(*read);
  }

  wire::Expected<GridOrder, GageReadError> order(const Node& node) const {
    static constexpr std::array<std::string_view, 2> kNames{"RowMajor", "ColumnMajor"};
    // A name, or a map of one name to null: the map's content matters here.
    auto read = wire::read_unit_variant(full_json(node), kNames);
    if (!read) return wire::unexpected(error_on(std::move(read).error(), node));
    return *read == 0 ? GridOrder::RowMajor : GridOrder::ColumnMajor;
  }

  wire::Expected<CalibrationPoints, GageReadError> grid(const Node& node) const {
    std::optional<std::size_t> columns;
    std::optional<std::vector<std::optional<PointMM>>> cells;
    std::optional<GridOrder> storage;
    if (node.is_array) {
      if (node.values.size() < 2) {
        return wire::unexpected(error_at(wire::invalid_length(node.values.size(), "struct Grid with 2 or 3 elements"),
                                         node.end));
      }
      auto c = cols(node.values[0]);
      if (!c) return wire::unexpected(std::move(c).error());
      columns = *c;
      auto d = data(node.values[1]);
      if (!d) return wire::unexpected(std::move(d).error());
      cells = std::move(*d);
      if (node.values.size() > 2) {
        auto o = order(node.values[2]);
        if (!o) return wire::unexpected(std::move(o).error());
        storage = *o;
      }
      if (node.values.size() > 3) return wire::unexpected(error_at("trailing characters", node.values[3].start));
    } else if (node.is_object) {
      for (std::size_t m = 0; m < node.keys.size(); ++m) {
        const std::string& key = node.keys[m];
        const Node& value = node.values[m];
        const bool repeated = (key == "cols" && columns) || (key == "data" && cells) || (key == "order" && storage);
        if (repeated) return wire::unexpected(error_at(wire::duplicate_field(key), node.key_ends[m]));
        if (key == "cols") {
          auto c = cols(value);
          if (!c) return wire::unexpected(std::move(c).error());
          columns = *c;
        } else if (key == "data") {
          auto d = data(value);
          if (!d) return wire::unexpected(std::move(d).error());
          cells = std::move(*d);
        } else if (key == "order") {
          auto o = order(value);
          if (!o) return wire::unexpected(std::move(o).error());
          storage = *o;
        } else {
          return wire::unexpected(error_at(
              "unknown field `" + key + "`, expected " + wire::one_of({"cols", "data", "order"}), node.key_ends[m]));
        }
      }
      if (!columns) return wire::unexpected(error_at(wire::missing_field("cols"), node.end));
      if (!cells) return wire::unexpected(error_at(wire::missing_field("data"), node.end));
    } else {
      return wire::unexpected(error_on(wire::invalid_type(as_json(node), "struct Grid"), node));
    }

    CalibrationPoints points{*columns, std::move(*cells), storage.value_or(GridOrder::RowMajor)};
    // The row count is not stored: the cells must fill whole rows.
    if (points.cols == 0 && !points.data.empty()) {
      return wire::unexpected(error_at("grid data holds " + std::to_string(points.data.size()) +
                                           " cells but the grid has no columns",
                                       node.end));
    }
    if (points.cols != 0 && points.data.size() % points.cols != 0) {
      return wire::unexpected(error_at("grid data holds " + std::to_string(points.data.size()) +
                                           " cells, which is not a whole number of rows of " +
                                           std::to_string(points.cols) + " columns",
                                       node.end));
    }
    if (points.data.empty()) points.cols = 0;
    return points;
  }

  wire::Expected<GageCalibration, GageReadError> calibration(const Node& node) const {
    static constexpr std::array<std::string_view, 6> kFields{
        "linear_scale_x", "linear_scale_y", "reference_distance", "x_range", "y_range", "calibration_points"};
    std::array<std::optional<double>, 5> numbers;
    std::optional<CalibrationPoints> points;

    const auto read_field = [&](std::size_t field, const Node& value) -> wire::Expected<void, GageReadError> {
      if (field == 5) {
        auto read = grid(value);
        if (!read) return wire::unexpected(std::move(read).error());
        points = std::move(*read);
        return {};
      }
      auto read = number(value);
      if (!read) return wire::unexpected(std::move(read).error());
      numbers[field] = *read;
      return {};
    };

    if (node.is_array) {
      for (std::size_t field = 0; field < kFields.size(); ++field) {
        if (field >= node.values.size()) {
          return wire::unexpected(error_at(
              wire::invalid_length(node.values.size(), "struct GageCalibration with 6 elements"), node.end));
        }
        if (auto read = read_field(field, node.values[field]); !read) return wire::unexpected(std::move(read).error());
      }
      if (node.values.size() > kFields.size()) {
        return wire::unexpected(error_at("trailing characters", node.values[kFields.size()].start));
      }
    } else if (node.is_object) {
      for (std::size_t m = 0; m < node.keys.size(); ++m) {
        std::size_t field = 0;
        while (field < kFields.size() && kFields[field] != node.keys[m]) ++field;
        if (field == kFields.size()) continue;  // keys of other versions are skipped
        const bool seen = field == 5 ? points.has_value() : numbers[field].has_value();
        if (seen) return wire::unexpected(error_at(wire::duplicate_field(node.keys[m]), node.key_ends[m]));
        if (auto read = read_field(field, node.values[m]); !read) return wire::unexpected(std::move(read).error());
      }
      for (std::size_t field = 0; field < numbers.size(); ++field) {
        if (!numbers[field]) return wire::unexpected(error_at(wire::missing_field(kFields[field]), node.end));
      }
      if (!points) return wire::unexpected(error_at(wire::missing_field(kFields[5]), node.end));
    } else {
      return wire::unexpected(error_on(wire::invalid_type(as_json(node), "struct GageCalibration"), node));
    }
    return GageCalibration{*numbers[0], *numbers[1], *numbers[2], *numbers[3], *numbers[4], std::move(*points)};
  }

 private:
  static Json full_json(const Node& node) {
    if (!node.is_object && !node.is_array) return node.scalar;
    Json value = node.is_object ? Json::object() : Json::array();
    for (std::size_t m = 0; m < node.values.size(); ++m) {
      if (node.is_object) {
        value[node.keys[m]] = full_json(node.values[m]);
      } else {
        value.push_back(full_json(node.values[m]));
      }
    }
    return value;
  }

  // What the value readers need to see of a node: its scalar, or an empty container of its kind.
  static Json as_json(const Node& node) {
    if (node.is_object) return Json::object();
    if (node.is_array) return Json::array();
    return node.scalar;
  }

  std::string_view text_;
};

// "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error …" → "syntax error …"
std::string parser_message(const std::string& what) {
  const std::size_t at = what.find("parse error");
  const std::size_t colon = at == std::string::npos ? std::string::npos : what.find(": ", at);
  return colon == std::string::npos ? what : what.substr(colon + 2);
}

}  // namespace

wire::Expected<GageCalibration, GageReadError> deserialize_gage_calibration(std::string_view text) {
  CountingBuffer buffer(text);
  std::istream stream(&buffer);
  TreeBuilder builder(text, buffer);
  const RecordReader reader(text);
  // Not strict: the parser stops after the first value, and what follows is checked below.
  const bool parsed = Json::sax_parse(stream, &builder, Json::input_format_t::json, false);
  if (!parsed || !builder.complete()) {
    if (const auto& failure = builder.failure()) {
      return wire::unexpected(reader.error_after(parser_message(failure->first), failure->second));
    }
    return wire::unexpected(reader.error_after("EOF while parsing a value", text.size()));
  }
  std::size_t rest = builder.cursor();
  while (rest < text.size() && is_blank(text[rest])) ++rest;
  if (rest < text.size()) return wire::unexpected(reader.error_at("trailing characters", rest));
  return reader.calibration(builder.root());
}

}  // namespace tabulon::model
