// What a new user's name may be: at most 64 characters (Unicode code points), none of them a
// control character (U+0000–U+001F, U+007F–U+009F). The name is shown in the log-in list, sent in
// every users-list event and written into each measurement record, so a name of any length or
// one that breaks a line would cost every one of them. Names already stored are not judged.
#pragma once

#include <cstddef>
#include <string_view>

namespace tabulon::model {

inline constexpr std::size_t kLongestUsername = 64;

enum class UsernameFault { None, TooLong, ControlCharacter };

// `name` is UTF-8, as every text read from JSON is.
UsernameFault username_fault(std::string_view name);

}  // namespace tabulon::model
