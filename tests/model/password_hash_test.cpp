// Stored passwords are Argon2id hashes of the page's digest; an older version's plain value still
// matches exactly once more and asks to be replaced.
#include "model/users/password_hash.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tabulon::model {
namespace {

// SHA-256 of "123456" and of "123457", as the pages send them.
constexpr std::string_view kDigest = "8d969eef6ecad3c29a3a629280e686cf0c3f5d5a86aff3ca12020c923adc6c92";
constexpr std::string_view kOtherDigest = "e2b6c2b6b7c4d4b8e9c6e0e2b1f2d3a4c5b6a7980f1e2d3c4b5a697887766554";

TEST(PasswordHash, StoresAnArgon2idHashThatOnlyTheSameDigestMatches) {
  const auto first = hash_password(kDigest);
  const auto second = hash_password(kDigest);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->starts_with("$argon2id$")) << *first;
  EXPECT_EQ(first->find(kDigest), std::string::npos);
  EXPECT_NE(*first, *second) << "each hash has its own salt";
  EXPECT_TRUE(is_password_hash(*first));

  EXPECT_EQ(check_password(*first, kDigest), PasswordCheck::Match);
  EXPECT_EQ(check_password(*second, kDigest), PasswordCheck::Match);
  EXPECT_EQ(check_password(*first, kOtherDigest), PasswordCheck::Mismatch);
  EXPECT_EQ(check_password(*first, ""), PasswordCheck::Mismatch);
  // A hash text is never compared as a plain value.
  EXPECT_EQ(check_password(*first, *first), PasswordCheck::Mismatch);
  // A damaged hash matches nothing.
  EXPECT_EQ(check_password(first->substr(0, first->size() - 4), kDigest), PasswordCheck::Mismatch);
}

TEST(PasswordHash, AnOlderPlainValueMatchesOnlyExactlyAndAsksForItsHash) {
  const std::string upper = [] {
    std::string text(kDigest);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }();
  struct Case {
    std::string_view stored;
    std::string_view sent;
    PasswordCheck expected;
  };
  const Case cases[] = {
      {kDigest, kDigest, PasswordCheck::MatchNeedsRehash},
      {kDigest, kOtherDigest, PasswordCheck::Mismatch},
      {kDigest, upper, PasswordCheck::Mismatch},
      {kDigest, kDigest.substr(0, 63), PasswordCheck::Mismatch},
      {kDigest.substr(0, 63), kDigest, PasswordCheck::Mismatch},
      {"", kDigest, PasswordCheck::Mismatch},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_password(c.stored, c.sent), c.expected) << c.stored << " / " << c.sent;
  }
  EXPECT_FALSE(is_password_hash(kDigest));
}

}  // namespace
}  // namespace tabulon::model
