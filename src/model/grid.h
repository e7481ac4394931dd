// A rectangular grid of cells in one contiguous list, laid out row-major (the first index major)
// or column-major. Every access goes through (row, column); out-of-range access is refused.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tabulon::model {

enum class GridOrder { RowMajor, ColumnMajor };

template <class T>
class Grid {
 public:
  Grid() = default;
  // rows × cols default cells; the caller keeps rows × cols within memory.
  Grid(std::size_t rows, std::size_t cols, GridOrder order = GridOrder::RowMajor)
      : rows_(rows), cols_(cols), order_(order), cells_(rows * cols) {}

  std::size_t rows() const { return rows_; }
  std::size_t cols() const { return cols_; }
  GridOrder order() const { return order_; }
  std::span<const T> cells() const { return cells_; }

  bool contains(std::size_t row, std::size_t col) const { return row < rows_ && col < cols_; }
  // The cell, or nullptr outside the grid.
  const T* get(std::size_t row, std::size_t col) const { return contains(row, col) ? &cells_[index(row, col)] : nullptr; }
  T* get(std::size_t row, std::size_t col) { return contains(row, col) ? &cells_[index(row, col)] : nullptr; }
  // False (and nothing changes) outside the grid.
  bool set(std::size_t row, std::size_t col, T value) {
    T* cell = get(row, col);
    if (!cell) return false;
    *cell = std::move(value);
    return true;
  }

  friend bool operator==(const Grid&, const Grid&) = default;

 private:
  std::size_t index(std::size_t row, std::size_t col) const {
    return order_ == GridOrder::RowMajor ? row * cols_ + col : col * rows_ + row;
  }

  std::size_t rows_ = 0;
  std::size_t cols_ = 0;
  GridOrder order_ = GridOrder::RowMajor;
  std::vector<T> cells_;
};

}  // namespace tabulon::model
