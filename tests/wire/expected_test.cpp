/*
 * Exercises the chaining operations of Expected: and_then, transform and transform_error, on
 * values, on errors and on the void form. An operation meant for the other side must pass the
 * content through untouched and leave its function uncalled. Later tests cover move-only values
 * and the stop that follows reading the side that is not held.
 */
#include "base/expected.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Result = base::Expected<int, std::string>;
using Done = base::Expected<void, std::string>;

// A step that can fail: 8 gives 4, while 3 gives the error "odd: 3".
Result half(int n) {
  if (n % 2 != 0) return base::unexpected("odd: " + std::to_string(n));
  return n / 2;
}

TEST(WireExpected, AndThenChainsOnlyOnAValue) {
  // 8 becomes 4, then 2. Below, 6 becomes 3 and the second half refuses it, so the error names 3
  // and not the starting 6.
  EXPECT_EQ(*Result(8).and_then(half).and_then(half), 2);
  const Result stopped = Result(6).and_then(half).and_then(half);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "odd: 3");

  int calls = 0;
  // The counter shows that the function is not run at all, which the unchanged error alone would
  // not prove.
  const Result failed = Result(base::unexpected(std::string("first"))).and_then([&](int n) {
    ++calls;
    return half(n);
  });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(failed.error(), "first");

  // Without a value to pass, and_then on Expected<void, E> calls the function with nothing.
  const Result after_void = Done().and_then([] { return Result(7); });
  EXPECT_EQ(*after_void, 7);
  const Result after_failure = Done(base::unexpected(std::string("no"))).and_then([] { return Result(7); });
  EXPECT_EQ(after_failure.error(), "no");
}

TEST(WireExpected, TransformMapsTheValueAndTransformErrorTheError) {
  const base::Expected<std::string, std::string> text = Result(4).transform([](int n) { return std::to_string(n); });
  EXPECT_EQ(*text, "4");
  const base::Expected<std::string, std::string> not_mapped =
      Result(base::unexpected(std::string("bad"))).transform([](int n) { return std::to_string(n); });
  EXPECT_EQ(not_mapped.error(), "bad");

  // A function returning nothing gives Expected<void, E>.
  int seen = 0;
  const Done done = Result(5).transform([&](int n) { seen = n; });
  EXPECT_TRUE(done);
  EXPECT_EQ(seen, 5);

  const base::Expected<int, std::size_t> length =
      Result(base::unexpected(std::string("four"))).transform_error([](const std::string& e) { return e.size(); });
  EXPECT_EQ(length.error(), 4u);
  // The error type changes from string to size_t even though a value is held, so the 9 has to be
  // carried into a different Expected type.
  const base::Expected<int, std::size_t> kept = Result(9).transform_error([](const std::string& e) { return e.size(); });
  EXPECT_EQ(*kept, 9);

  const base::Expected<void, int> void_error =
      Done(base::unexpected(std::string("abc"))).transform_error([](const std::string& e) { return int(e.size()); });
  EXPECT_EQ(void_error.error(), 3);
  EXPECT_TRUE(Done().transform_error([](const std::string&) { return 0; }));
}

TEST(WireExpected, MovesValuesAndErrorsOutOfAnRvalue) {
  using Owned = base::Expected<std::unique_ptr<int>, std::string>;
  // The function takes the unique_ptr by value, which compiles only if the temporary's value is
  // moved into it. It then yields 3 + 1.
  const base::Expected<int, std::string> read =
      Owned(std::make_unique<int>(3)).transform([](std::unique_ptr<int> p) { return *p + 1; });
  EXPECT_EQ(*read, 4);
  const Owned failed = Owned(base::unexpected(std::string("gone"))).and_then([](std::unique_ptr<int> p) {
    return Owned(std::move(p));
  });
  EXPECT_EQ(failed.error(), "gone");
}

// GoogleTest runs suites whose names end in DeathTest before the others. Each statement dies in a
// child process, and the expected text is a regular expression, hence the escaped parentheses.
TEST(WireExpectedDeathTest, ReadingTheWrongSideStopsWithAMessage) {
  EXPECT_DEATH((void)Done().error(), "error\\(\\) read on a value");
  EXPECT_DEATH((void)Result(1).error(), "error\\(\\) read on a value");
  EXPECT_DEATH((void)Result(base::unexpected(std::string("x"))).value(), "value\\(\\) read on an error");
}

}  // namespace
