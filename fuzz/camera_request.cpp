// Feeds arbitrary bytes to the camera server's request handling as a peer sends them: the HTTP
// layer's request parser with the server's limits, then the server's own rules (the Host check,
// the method and path, the camera query). Nothing may crash or leak, and a request the rules let
// through must name this server exactly once.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

#include "mjpeg_server/camera_query.h"
#include "mjpeg_server/request_rules.h"
#include "fuzz_failure.h"

using fuzz_support::broken;

namespace {

namespace http = boost::beast::http;
constexpr std::uint16_t kPort = 9000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabulon::mjpeg_server;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The query rule and the Host check on the raw bytes as well.
  (void)camera_index_from_query(text);
  (void)host_allowed(text, kPort);

  http::request_parser<http::string_body> parser;
  parser.eager(true);
  boost::beast::error_code ec;
  std::size_t used = 0;
  while (used < size && !parser.is_done()) {
    const std::size_t taken = parser.put(boost::asio::buffer(data + used, size - used), ec);
    if (ec == http::error::need_more) break;
    if (ec || taken == 0) return 0;
    used += taken;
  }
  if (!parser.is_header_done()) return 0;
  const auto& head = parser.get();
  const RequestVerdict verdict = judge_request(head, kPort);
  if (verdict.kind == RequestVerdict::Kind::Stream || verdict.kind == RequestVerdict::Kind::NotFound) {
    if (head.count(http::field::host) != 1) broken("a request let through without exactly one Host");
    const auto host = head[http::field::host];
    if (!host_allowed(std::string_view(host.data(), host.size()), kPort)) broken("another host's request let through");
  }
  return 0;
}
