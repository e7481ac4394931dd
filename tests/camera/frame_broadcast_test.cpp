/*
 * Tests the channel that hands camera images from senders to receivers. An image reaches the
 * receivers subscribed at the time of sending, each of which reads at its own pace from a shared
 * store holding the latest eight. Copies of a sender feed the same channel, which closes when the
 * last copy goes. Receivers also see the camera's state (opening, failed, closed) and can leave a
 * waker, which is called on a new image or the close.
 */
#include "camera/frame_broadcast.h"

#include <gtest/gtest.h>

namespace tabulon::camera {
namespace {

SharedFrame image(std::uint8_t n) { return std::make_shared<const std::vector<std::uint8_t>>(1, n); }

// The byte of a frame event, -1 for Empty, -2 for Closed, -(100 + missed) for Lagged.
int read(FrameReceiver& r) {
  // An image's byte widens to 0..255, so it cannot be confused with the negative codes.
  FrameEvent e = r.try_next();
  if (auto* f = std::get_if<FrameEvent::Frame>(&e.what)) return f->jpeg->front();
  if (auto* l = std::get_if<FrameEvent::Lagged>(&e.what)) return -100 - static_cast<int>(l->missed);
  if (std::holds_alternative<FrameEvent::Closed>(e.what)) return -2;
  return -1;
}

TEST(FrameBroadcast, SubscribersShareEachImageAndSeeOnlyLaterOnes) {
  FrameSender sender;
  EXPECT_FALSE(sender.send(image(1)));  // nobody subscribed: dropped
  FrameReceiver a = sender.subscribe();
  const SharedFrame two = image(2);
  EXPECT_TRUE(sender.send(two));
  FrameReceiver b = sender.subscribe();
  EXPECT_TRUE(sender.send(image(3)));
  EXPECT_EQ(sender.subscriber_count(), 2u);

  FrameEvent first = a.try_next();
  EXPECT_EQ(std::get<FrameEvent::Frame>(first.what).jpeg, two);  // the same buffer, not a copy
  EXPECT_EQ(read(a), 3);
  EXPECT_EQ(read(a), -1);
  EXPECT_EQ(read(b), 3);
  EXPECT_EQ(read(b), -1);
  { FrameReceiver gone = std::move(b); }
  EXPECT_EQ(sender.subscriber_count(), 1u);
}

TEST(FrameBroadcast, ASubscriberMoreThanEightBehindIsToldHowManyItMissed) {
  FrameSender sender;
  FrameReceiver r = sender.subscribe();
  for (std::uint8_t n = 1; n <= 10; ++n) sender.send(image(n));
  // Ten sent less eight held makes 2 missed, so read gives -(100 + 2) = -102. The loss is reported
  // once, and reading then goes on with the oldest image still held, 3.
  EXPECT_EQ(read(r), -102);  // frames 1 and 2 are gone
  for (int n = 3; n <= 10; ++n) EXPECT_EQ(read(r), n);
  EXPECT_EQ(read(r), -1);
}

TEST(FrameBroadcast, ClosesWithTheLastSenderCopyAfterDeliveringWhatIsHeld) {
  std::optional<FrameSender> sender(std::in_place);
  FrameSender copy = *sender;
  FrameReceiver r = sender->subscribe();
  sender->send(image(7));
  bool woken = false;
  sender.reset();
  // The copy still holds the channel open, so after this read the receiver is merely empty and can
  // register a waker; on a closed channel there would be nothing to wait for.
  EXPECT_EQ(read(r), 7);
  EXPECT_TRUE(r.wake_when_ready_to_read([&] { woken = true; }));
  { FrameSender last = std::move(copy); }
  EXPECT_TRUE(woken);
  EXPECT_EQ(read(r), -2);
  EXPECT_EQ(r.readiness().kind, CameraReadiness::Kind::Closed);
}

TEST(FrameBroadcast, AFailureReasonOutlastsTheCloseAndAnOpenCameraClosesAsStopped) {
  for (const bool fails : {true, false}) {
    std::optional<FrameSender> sender(std::in_place);
    FrameReceiver r = sender->subscribe();
    EXPECT_EQ(r.readiness().kind, CameraReadiness::Kind::Opening);
    sender->report_streaming();
    if (fails) sender->report_failure("no picture");
    sender.reset();
    EXPECT_EQ(read(r), -2);
    EXPECT_EQ(r.readiness().kind, fails ? CameraReadiness::Kind::Failed : CameraReadiness::Kind::Closed);
    EXPECT_EQ(r.readiness().failure, fails ? "no picture" : "");
  }
}

TEST(FrameBroadcast, AReceiverThatGoesTakesItsWakerAlongAndLeavesTheOthers) {
  FrameSender sender;
  auto held = std::make_shared<int>(0);  // what a waker keeps, such as its connection
  int other_wakes = 0;
  FrameReceiver stays = sender.subscribe();
  ASSERT_TRUE(stays.wake_when_ready_to_read([&] { ++other_wakes; }));
  {
    FrameReceiver goes = sender.subscribe();
    ASSERT_TRUE(goes.wake_when_ready_to_read([held] {}));
    EXPECT_EQ(held.use_count(), 2);
  }
  EXPECT_EQ(held.use_count(), 1);  // released without waiting for an image that may never come
  EXPECT_TRUE(sender.send(image(1)));
  EXPECT_EQ(other_wakes, 1);
}

}  // namespace
}  // namespace tabulon::camera
