/*
 * Hashes page digests with libsodium's Argon2id and checks them against stored texts of two kinds.
 * The prefix alone decides the kind: hash texts go to the library's verifier, while other texts
 * are compared byte for byte and, on a match, reported as needing a rehash, which is left to the
 * caller.
 */
#include "model/users/password_hash.h"

#include <sodium.h>

#include <algorithm>

namespace tabulon::model {
namespace {

// sodium_init is idempotent and thread-safe; it fails only without a source of randomness.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The prefix every Argon2 hash text starts with ("$argon2id$" here; "$argon2i$" is verified too).
constexpr std::string_view kArgon2Prefix = "$argon2";

}  // namespace

base::Expected<std::string, std::string> hash_password(std::string_view page_digest) {
  if (!sodium_ready()) return base::unexpected(std::string("the password hash has no source of randomness"));
  char hashed[crypto_pwhash_STRBYTES];
  // The text carries its own salt and cost limits, so checking needs nothing else stored. Two
  // calls with one digest give different texts, so hash texts cannot be compared with each other
  // directly.
  if (crypto_pwhash_str_alg(hashed, page_digest.data(), page_digest.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return base::unexpected(std::string("the password hash could not get its memory"));
  }
  return std::string(hashed);
}

bool is_pin_digest(std::string_view password) {
  constexpr std::size_t kSha256HexDigits = 64;
  return password.size() == kSha256HexDigits && std::all_of(password.begin(), password.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

bool is_password_hash(std::string_view stored) { return stored.starts_with(kArgon2Prefix); }

PasswordCheck check_password(std::string_view stored, std::string_view page_digest) {
  // Hash texts are dealt with first, so one is never compared as a plain value.
  if (is_password_hash(stored)) {
    if (!sodium_ready()) return PasswordCheck::Mismatch;
    // The verifier needs a terminated text.
    const std::string hashed(stored);
    return crypto_pwhash_str_verify(hashed.c_str(), page_digest.data(), page_digest.size()) == 0
               ? PasswordCheck::Match
               : PasswordCheck::Mismatch;
  }
  // sodium_memcmp reads the same number of bytes from both sides, so unequal lengths must leave
  // before it.
  if (stored.size() != page_digest.size()) return PasswordCheck::Mismatch;
  if (stored.empty()) return PasswordCheck::MatchNeedsRehash;
  return sodium_memcmp(stored.data(), page_digest.data(), stored.size()) == 0 ? PasswordCheck::MatchNeedsRehash
                                                                              : PasswordCheck::Mismatch;
}

}  // namespace tabulon::model
