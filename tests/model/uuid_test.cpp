// Version-7 identifiers: layout, ordering across and within milliseconds, and the text forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/uuid.h"

namespace tabulon::model {
namespace {

// Drives the identifier generator with a clock and random bytes that the test sets by hand, so
// layout and order can be checked exactly. Changing now or fill between two calls of next()
// imitates a new millisecond, a clock that steps back or another random seed. The remaining test
// covers the text forms that parse_uuid takes and the one form that to_text writes.
struct FakeSources {
  std::uint64_t now = 0x0190'0000'0000ULL;
  std::uint8_t fill = 0xff;  // every random byte; 0xff gives the largest reseeded counter
  // Both lambdas read the members through this, so a change to now or fill acts on the next call,
  // and the object must stay where it was built.
  UuidV7Generator generator{[this] { return now; },
                            [this](std::span<std::uint8_t> out) { std::fill(out.begin(), out.end(), fill); }};
};

TEST(UuidV7, CarriesTheTimeVersionAndVariant) {
  FakeSources s;
  s.now = 0x0123'4567'89abULL;
  const Uuid id = s.generator.next();
  // The 48-bit time fills the first twelve hex digits; with the hyphen that makes 13 characters.
  EXPECT_EQ(to_text(id).substr(0, 13), "01234567-89ab");
  EXPECT_EQ(id.bytes[6] >> 4, 7);
  // The two top bits are binary 10, which shifted down reads as 2.
  EXPECT_EQ(id.bytes[8] >> 6, 2);
  EXPECT_EQ(to_text(id).size(), 36u);
}

TEST(UuidV7, LaterIdentifiersCompareGreater) {
  FakeSources s;
  std::vector<Uuid> ids;
  ids.push_back(s.generator.next());
  ids.push_back(s.generator.next());  // same millisecond: the counter counts
  s.now -= 5;                         // the clock steps back: still greater
  ids.push_back(s.generator.next());
  s.now += 100;
  s.fill = 0x00;  // a new millisecond reseeds, even to a smaller counter
  // The time sits above the counter in the identifier, so a later millisecond wins even though the
  // all-zero bytes reseed the counter low.
  ids.push_back(s.generator.next());
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_LT(ids[i - 1], ids[i]) << i;
}

TEST(UuidV7, TheReseedLeavesRoomToCountWithinOneMillisecond) {
  FakeSources s;
  const Uuid first = s.generator.next();  // the largest reseed: 2^41 − 1, top bit clear
  Uuid last = first;
  for (int i = 0; i < 100000; ++i) {
    const Uuid next = s.generator.next();
    ASSERT_LT(last, next);
    last = next;
  }
  // The time digits are unchanged after 100000 steps, so the counter never ran over into the next
  // millisecond.
  EXPECT_EQ(to_text(last).substr(0, 13), to_text(first).substr(0, 13));
  EXPECT_LT(first, last);
}

TEST(UuidText, AcceptsTheUsualFormsInEitherCase) {
  const Uuid expected = *parse_uuid("018f2b6e-7a1c-7def-8123-456789abcdef");
  for (const char* text : {"018f2b6e-7a1c-7def-8123-456789abcdef", "018F2B6E-7A1C-7DEF-8123-456789ABCDEF",
                           "018f2b6e7a1c7def8123456789abcdef", "{018f2b6e-7a1c-7def-8123-456789abcdef}",
                           "urn:uuid:018f2b6e-7a1c-7def-8123-456789abcdef",
                           "URN:UUID:018F2B6E-7A1C-7DEF-8123-456789ABCDEF"}) {
    const std::optional<Uuid> parsed = parse_uuid(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, expected) << text;
  }
  EXPECT_EQ(to_text(expected), "018f2b6e-7a1c-7def-8123-456789abcdef");
  // Among the refused: a digit too few, a letter that is not hex, a text of the right 36
  // characters with a hyphen missing, a single brace, braces or the urn prefix around the form
  // without hyphens, and a leading space.
  for (const char* text : {"", "not a uuid", "018f2b6e-7a1c-7def-8123-456789abcde",
                           "018f2b6e-7a1c-7def-8123-456789abcdeg", "018f2b6e7a1c-7def-8123-456789abcdef0",
                           "{018f2b6e-7a1c-7def-8123-456789abcdef", "018f2b6e-7a1c-7def-8123-456789abcdef}",
                           "{018f2b6e7a1c7def8123456789abcdef}", "urn:uuid:018f2b6e7a1c7def8123456789abcdef",
                           " 018f2b6e-7a1c-7def-8123-456789abcdef"}) {
    EXPECT_FALSE(parse_uuid(text)) << text;
  }
}

}  // namespace
}  // namespace tabulon::model
