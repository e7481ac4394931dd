// What the server does with a request, decided from its head alone: a request that names its host
// more than once is malformed; one whose Host header names another server is refused (a web page
// cannot reach the camera by rebinding a name); only GET of exactly /mjpeg is a stream.
#pragma once

#include <cstdint>
#include <string_view>

#include <boost/beast/http/message.hpp>

namespace tabulon::mjpeg_server {

// "127.0.0.1:<port>" or "localhost:<port>", the name in any letter case.
bool host_allowed(std::string_view host, std::uint16_t port);

struct RequestVerdict {
  enum class Kind { BadRequest, Forbidden, NotFound, Stream };
  Kind kind = Kind::NotFound;
  std::uint32_t camera = 0;  // for a stream: the camera the query asks for
};

RequestVerdict judge_request(const boost::beast::http::request_header<>& head, std::uint16_t port);

}  // namespace tabulon::mjpeg_server
