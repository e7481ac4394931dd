// The schema's history: every migration the program carries, compiled in, in ascending version
// order. A new database gets them all; an older one gets the ones it lacks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tabulon::application_db {

using Sha384 = std::array<unsigned char, 48>;

struct Migration {
  std::int64_t version;  // yyyymmddhhmmss
  std::string_view description;
  std::string_view sql;  // one or more statements
  Sha384 checksum;       // SHA-384 of `sql` exactly as written
};

// The program's migrations, ascending by version.
std::span<const Migration> application_migrations();

Sha384 sha384(std::string_view text);

}  // namespace tabulon::application_db
