/*
 * Checks how a camera index is picked out of the query part of a request target, with 0 as the
 * result when no pair is usable.
 */
#include "mjpeg_server/camera_query.h"

#include <gtest/gtest.h>

namespace tabulon::mjpeg_server {
namespace {

TEST(CameraIndexFromQuery, FirstPairWithADeviceOrIdKeyAndAnUnsignedValueWins) {
  struct Case {
    const char* target;
    std::uint32_t index;
  };
  // An unusable value does not end the search: "abc" is passed over and id=4 wins. Values split at
  // the first equals sign, so "1=2" is no number. 4294967295 is the largest 32-bit index; one more
  // is refused and does not wrap. Keys are matched as written, without percent-decoding.
  const Case cases[] = {
      {"/mjpeg", 0},
      {"/mjpeg?", 0},
      {"/mjpeg?foo=1", 0},
      {"/mjpeg?device=2", 2},
      {"/mjpeg?id=3", 3},
      {"/mjpeg?device=1&device=2", 1},
      {"/mjpeg?id=7&device=1", 7},
      {"/mjpeg?device=abc&id=4", 4},
      {"/mjpeg?device=&id=5", 5},
      {"/mjpeg?device", 0},
      {"/mjpeg?device=+5", 5},
      {"/mjpeg?device=007", 7},
      {"/mjpeg?device=4294967295", 4294967295u},
      {"/mjpeg?device=-1", 0},
      {"/mjpeg?device=+", 0},
      {"/mjpeg?device=1.5", 0},
      {"/mjpeg?device= 1", 0},
      {"/mjpeg?device=4294967296", 0},
      {"/mjpeg?device=99999999999999999999", 0},
      {"/mjpeg?Device=1", 0},
      {"/mjpeg?DEVICE=1", 0},
      {"/mjpeg?device%3D1", 0},
      {"/mjpeg?dev%69ce=1", 0},
      {"/mjpeg?device=1=2", 0},
      {"/mjpeg?device=1=2&id=6", 6},
      {"/mjpeg?&&device=8", 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(camera_index_from_query(query_of(c.target)), c.index) << c.target;
  }
  EXPECT_EQ(path_of("/mjpeg?device=1"), "/mjpeg");
  EXPECT_EQ(path_of("/mjpeg/"), "/mjpeg/");
}

}  // namespace
}  // namespace tabulon::mjpeg_server
