// Which camera a stream request asks for: the first query pair whose key is exactly "device" or
// "id" and whose value is an unsigned 32-bit decimal number (an optional single "+", digits, no
// decoding or trimming); camera 0 when no pair counts or there is no query.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tabulon::mjpeg_server {

std::uint32_t camera_index_from_query(std::optional<std::string_view> query);

// The query of a request target ("/mjpeg?device=1" gives "device=1"); none without a "?".
std::optional<std::string_view> query_of(std::string_view target);
// The path of a request target, without its query.
std::string_view path_of(std::string_view target);

}  // namespace tabulon::mjpeg_server
