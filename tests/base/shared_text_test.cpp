/*
 * Checks that a text held as several shared pieces behaves like one contiguous string in size,
 * comparison, indexing, slicing and appending. A joined copy serves as the reference for the
 * byte-by-byte and slice checks.
 */
#include "base/shared_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using base::SharedText;

SharedText::Piece piece(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

TEST(SharedText, ReadsAsItsPiecesJoined) {
  // A character cut between two pieces, an empty piece and a missing one left out.
  const SharedText text({piece("ab\xc3"), piece(""), nullptr, piece("\xa9" "cd"), piece("e")});
  EXPECT_EQ(text.size(), 7u);
  // Five pieces go in and three remain, of 3, 3 and 1 bytes.
  EXPECT_EQ(text.pieces().size(), 3u);
  // The literal is split after \xa9 because the hex escape would otherwise swallow the following
  // c, d and e.
  EXPECT_EQ(text.joined(), "ab\xc3\xa9" "cde");
  EXPECT_EQ(text, std::string("ab\xc3\xa9" "cde"));
  EXPECT_NE(text, std::string("ab\xc3\xa9" "cdf"));
  EXPECT_NE(text, std::string("ab\xc3\xa9" "cd"));
  EXPECT_EQ(text, SharedText("ab\xc3\xa9" "cde"));

  const std::string whole = text.joined();
  for (std::size_t at = 0; at < whole.size(); ++at) EXPECT_EQ(text.at(at), whole[at]) << at;
  const struct {
    std::size_t start, length;
  } cuts[] = {{0, 7}, {0, 2}, {2, 2}, {1, 5}, {3, 100}, {6, 1}, {7, 1}, {9, 1}};
  for (const auto& cut : cuts) {
    // std::string::substr throws for a start past the end, so the reference clamps 9 to 7 and
    // expects an empty result.
    EXPECT_EQ(text.substr(cut.start, cut.length), whole.substr(std::min(cut.start, whole.size()), cut.length))
        << cut.start << " " << cut.length;
  }

  std::string out = ">";
  text.append_to(out);
  EXPECT_EQ(out, ">" + whole);
  EXPECT_TRUE(SharedText().empty());
  EXPECT_EQ(SharedText(), std::string());
}

}  // namespace
