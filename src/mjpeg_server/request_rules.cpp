/*
 * Judges a request from its head in a fixed order: duplicate Host, then foreign Host, then method
 * and path. A request with a foreign Host is therefore refused before its path matters.
 */
#include "mjpeg_server/request_rules.h"

#include <cctype>
#include <string>

#include "mjpeg_server/camera_query.h"

namespace tabulon::mjpeg_server {

namespace http = boost::beast::http;

// For port 9000, "LocalHost:9000" passes, while "localhost" and a bare ":9000" fail. The size test
// also keeps the subtraction from wrapping.
bool host_allowed(std::string_view host, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) return false;
  std::string name(host.substr(0, host.size() - suffix.size()));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "127.0.0.1" || name == "localhost";
}

RequestVerdict judge_request(const http::request_header<>& head, std::uint16_t port) {
  using Kind = RequestVerdict::Kind;
  // With two Host headers, whichever one a check reads, the other may be the one that counts.
  if (head.count(http::field::host) > 1) return {Kind::BadRequest};
  // An absent Host header reads as empty text, which host_allowed refuses, so it ends as
  // Forbidden.
  const auto host = head[http::field::host];
  if (!host_allowed(std::string_view(host.data(), host.size()), port)) return {Kind::Forbidden};
  const std::string_view target(head.target().data(), head.target().size());
  if (head.method() != http::verb::get || path_of(target) != "/mjpeg") return {Kind::NotFound};
  return {Kind::Stream, camera_index_from_query(query_of(target))};
}

}  // namespace tabulon::mjpeg_server
