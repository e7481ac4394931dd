/*
 * Checks small base helpers against exact expected results: quoted debug text, error kinds, UTF-8
 * checking, shortened text and a store keyed by type. The text and error cases mostly sit in
 * tables that one loop walks. The tests share no state, so they can run in any order.
 */
#include <cerrno>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/debug_text.h"
#include "base/excerpt.h"
#include "base/managed_state.h"
#include "base/os_error.h"
#include "base/utf8.h"

namespace {

TEST(DebugQuoted, EscapesAsAQuotedStringLiteral) {
  // The NUL row passes its length, 3, because a view built from a plain literal would stop at the
  // NUL and test only "a".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", R"("plain")"},
      {R"(C:\a "b")", R"("C:\\a \"b\"")"},
      {"t\tr\rn\n", R"("t\tr\rn\n")"},
      // NUL as a string literal writes it; other control bytes and DEL by their code.
      {std::string_view("a\0b", 3), R"("a\0b")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(base::debug_quoted(text), quoted);
}

TEST(OsErrorKind, NamesTheKindsOfTheDebugForms) {
  // EAGAIN and EWOULDBLOCK may be the same number; both rows hold either way.
  const std::pair<int, std::string_view> cases[] = {
      {ENOENT, "NotFound"}, {EACCES, "PermissionDenied"}, {EBUSY, "ResourceBusy"},
      {EAGAIN, "WouldBlock"}, {EWOULDBLOCK, "WouldBlock"}, {EIO, "Uncategorized"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(base::kind_name(base::os_error_kind(code)), name) << code;
}

TEST(Utf8, TellsWhereDecodingStopped) {
  EXPECT_EQ(base::check_utf8("ok \xc3\xa9"), std::nullopt);
  // The first field is the offset where the bad sequence starts, here 2 after "ab". The second is
  // empty because more input could still complete the sequence, and 1 below where no further bytes
  // could.
  EXPECT_EQ(base::check_utf8("ab\xc3"), (base::Utf8Error{2, std::nullopt}));     // ends inside a sequence
  EXPECT_EQ(base::check_utf8("a\xc0\xaf"), (base::Utf8Error{1, 1}));             // overlong
  EXPECT_EQ(base::check_utf8("\xed\xa0\x80"), (base::Utf8Error{0, 1}));          // surrogate
  EXPECT_EQ(base::check_utf8("\xf4\x90\x80\x80"), (base::Utf8Error{0, 1}));      // above U+10FFFF
  EXPECT_FALSE(base::is_valid_utf8("\xe2\x82"));
}

TEST(Excerpt, KeepsAShortTextAndCutsALongOneWhereACharacterEndsWithItsLength) {
  const std::string letters(base::kExcerptBytes, 'a');
  // A three-byte character across the limit: kept whole before it, never split.
  const std::string across = std::string(base::kExcerptBytes - 1, 'b') + "\xe2\x82\xac" + "tail";
  // The limit is 64 bytes, as 64 letters plus one report 65. In the last row byte 64 falls inside
  // the three-byte character, so the cut moves back to 63, while the note still gives the full 70
  // bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Inches1Dp", "Inches1Dp"},
      {letters, letters},
      {letters + "a", letters + "\xe2\x80\xa6[65 bytes]"},
      {std::string(1 << 20, 'x'), std::string(base::kExcerptBytes, 'x') + "\xe2\x80\xa6[1048576 bytes]"},
      {across, std::string(base::kExcerptBytes - 1, 'b') + "\xe2\x80\xa6[" + std::to_string(across.size()) + " bytes]"},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(base::excerpt(text), quoted) << text.size();
  EXPECT_EQ(base::excerpt("abcdef", 3), "abc\xe2\x80\xa6[6 bytes]");
}

TEST(ManagedState, KeepsTheFirstObjectOfEachTypeAndTellsTypesApart) {
  base::ManagedState state;
  EXPECT_EQ(state.try_get<std::string>(), nullptr);

  const auto first = std::make_shared<std::string>("first");
  EXPECT_TRUE(state.manage(first));
  EXPECT_FALSE(state.manage(std::make_shared<std::string>("second")));  // a start-up that lost the race
  EXPECT_TRUE(state.manage(std::make_shared<int>(7)));

  // Compares pointers, so an equal copy of the string would not pass.
  EXPECT_EQ(state.try_get<std::string>(), first);
  ASSERT_NE(state.try_get<int>(), nullptr);
  EXPECT_EQ(*state.try_get<int>(), 7);
  EXPECT_EQ(state.try_get<long>(), nullptr);
}

}  // namespace
