// How passwords are kept: the page sends a SHA-256 digest of the PIN, and only an Argon2id hash of
// that digest is stored. A stored text that is not such a hash is a password from an older
// version, kept as it was received; it still matches by exact comparison and should then be
// replaced by its hash. Thread-safe; every call may be made from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"

namespace tabulon::model {

// The Argon2id hash (libsodium's "$argon2id$…" text, interactive limits: about 64 MiB and a tenth
// of a second) of `page_digest`, with a fresh random salt. Fails only when the hash cannot get its
// memory or the system has no randomness; the error says which.
base::Expected<std::string, std::string> hash_password(std::string_view page_digest);

enum class PasswordCheck {
  Match,
  // Matches, but the stored text is an older version's plain value: store its hash instead.
  MatchNeedsRehash,
  Mismatch,
};

// Compares `page_digest` with the stored password. Equal-length comparisons take the same time
// whatever the contents.
PasswordCheck check_password(std::string_view stored, std::string_view page_digest);

// Whether `password` has the form of what the pages send: a SHA-256 digest, 64 hexadecimal
// digits. Nothing else can match a password stored from a page.
bool is_pin_digest(std::string_view password);

// Whether `stored` is a hash this module made (as opposed to an older version's plain value).
bool is_password_hash(std::string_view stored);

}  // namespace tabulon::model
