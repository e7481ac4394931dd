/*
 * Tests the manager that runs one capture worker per camera in demand and shares its images among
 * the subscribers. A request joins the running worker or starts one; the worker opens the camera,
 * sends pictures, and ends after five seconds without subscribers, after five seconds without a
 * picture, or on an error. Workers run on their own threads but take time from a manual clock, so
 * tests release time in steps, wait until the worker has got there, and then look at streams and
 * log lines.
 */
#include "camera/worker_manager.h"

#include <gtest/gtest.h>

#include <thread>

#include "camera_fakes.h"

namespace tabulon::camera {
namespace {

using namespace std::chrono_literals;
using platform::camera::PixelFormat;
using testing::CollectedLines;
using testing::CountingLibrary;
using testing::ManualClock;
using testing::StallingLibrary;

class WorkerManagerTest : public ::testing::Test {
 protected:
  // By index: 0 and 1 deliver pictures, 2 refuses to open, and 3 opens in no format the program
  // chooses, being grey only.
  explicit WorkerManagerTest(std::vector<platform::camera::SyntheticCameraSpec> cameras = {
                                 {PixelFormat::Yuyv, 32, 16},
                                 {PixelFormat::Mjpeg, 32, 16},
                                 {PixelFormat::Rgb24, 8, 8, true, false},
                                 {PixelFormat::Grey, 8, 8, false, false}})
      : library_(std::make_shared<CountingLibrary>(std::move(cameras))),
        manager_(WorkerManager::create(library_, {}, clock_.clock(), lines_.sink())) {}

  ~WorkerManagerTest() override {
    // Workers pause on the manual clock, so without this release they would stand still and never
    // find themselves idle. The receivers of a test body are gone by now, so a year is ample for
    // each worker to retire before the members are destroyed.
    clock_.release_until(24h * 365);
    EXPECT_TRUE(manager_->wait_for_no_workers(20s));
  }

  FrameReceiver subscribe(std::uint32_t index) {
    auto r = manager_->request_camera_stream(index);
    EXPECT_TRUE(r.has_value());
    return std::move(*r);
  }

  // Passes over lag reports, as a test may read more slowly than the worker sends; null means that
  // no picture came, for instance because the stream closed.
  static SharedFrame next_frame(FrameReceiver& r) {
    for (;;) {
      FrameEvent e = r.next_for(20s);
      if (auto* f = std::get_if<FrameEvent::Frame>(&e.what)) return f->jpeg;
      if (!std::holds_alternative<FrameEvent::Lagged>(e.what)) return nullptr;
    }
  }

  // The clock and the lines come first because the manager is built from both. Members are
  // destroyed in reverse order, so the manager goes before them.
  ManualClock clock_;
  CollectedLines lines_;
  std::shared_ptr<CountingLibrary> library_;
  std::shared_ptr<WorkerManager> manager_;
};

TEST_F(WorkerManagerTest, ClientsOfOneCameraShareOneWorkerAndItsBuffers) {
  clock_.release_until(200ms);  // a handful of frames, fewer than the ring holds
  FrameReceiver a = subscribe(0);
  FrameReceiver b = subscribe(0);
  const SharedFrame from_b = next_frame(b);
  ASSERT_NE(from_b, nullptr);
  SharedFrame from_a;
  // b joined later, so its first image may be several places into what a has waiting. Passes come
  // every 33 ms and 200 ms allow about seven, so a has lost none and meets the same image within
  // eight reads.
  for (int i = 0; i < 8 && from_a != from_b; ++i) from_a = next_frame(a);
  EXPECT_EQ(from_a, from_b);  // the very same buffer: encoded once for both
  EXPECT_EQ(library_->opens.load(), 1);
  FrameReceiver other = subscribe(1);
  EXPECT_NE(next_frame(other), nullptr);
  EXPECT_EQ(library_->opens.load(), 2);
}

TEST_F(WorkerManagerTest, SimultaneousFirstRequestsStartOneWorker) {
  // The slots exist before the threads start, so the vector does not move while each thread fills
  // its own.
  std::vector<std::optional<FrameReceiver>> receivers(8);
  std::vector<std::thread> threads;
  for (auto& slot : receivers) threads.emplace_back([&] { slot.emplace(subscribe(0)); });
  for (auto& t : threads) t.join();
  for (auto& r : receivers) EXPECT_NE(next_frame(*r), nullptr);
  EXPECT_EQ(library_->opens.load(), 1);
}

TEST_F(WorkerManagerTest, RetiresFiveSecondsAfterTheLastSubscriberAndRestartsOnDemand) {
  clock_.release_until(1000ms);
  {
    FrameReceiver r = subscribe(0);
    ASSERT_NE(next_frame(r), nullptr);
    ASSERT_TRUE(clock_.wait_until_reached(1000ms - 33ms));
  }
  // The worker saw its subscriber up to at most 1000 ms; it may not retire before 5000 ms later.
  clock_.release_until(5900ms);
  // The subscriber was last seen between about 967 and 1000 ms, which puts retirement between
  // about 5967 and 6000. 5900 is just short of that, and 7000 is past it.
  ASSERT_TRUE(clock_.wait_until_reached(5900ms - 33ms));
  EXPECT_EQ(lines_.count("camera worker 0 idle for 5s, retiring"), 0u);
  clock_.release_until(7000ms);
  ASSERT_TRUE(lines_.wait_for("camera worker 0 idle for 5s, retiring"));
  ASSERT_TRUE(manager_->wait_for_no_workers(20s));

  FrameReceiver again = subscribe(0);
  EXPECT_NE(next_frame(again), nullptr);
  EXPECT_EQ(library_->opens.load(), 2);
}

TEST_F(WorkerManagerTest, ASubscriberComingBackWithinTheIdleTimeKeepsTheWorker) {
  clock_.release_until(500ms);
  std::optional<FrameReceiver> r(subscribe(0));
  ASSERT_NE(next_frame(*r), nullptr);
  r.reset();
  clock_.release_until(4000ms);
  ASSERT_TRUE(clock_.wait_until_reached(4000ms - 33ms));
  r.emplace(subscribe(0));
  clock_.release_until(20000ms);
  // The gap is about 3.5 s, from 500 to 4000 ms. Had the idle time not started afresh, the worker
  // would have retired near 5500 ms, long before 20000.
  ASSERT_TRUE(clock_.wait_until_reached(20000ms - 33ms));
  EXPECT_EQ(lines_.count("camera worker 0 idle for 5s, retiring"), 0u);
  EXPECT_EQ(lines_.count_starting("camera worker 0 terminated"), 0u);  // pictures keep coming
  EXPECT_EQ(library_->opens.load(), 1);
  r.reset();
}

TEST_F(WorkerManagerTest, ACameraThatCannotOpenFailsItsStreamsAndLeavesNoEntry) {
  for (std::uint32_t index : {2u, 3u, 9u}) {
    FrameReceiver r = subscribe(index);
    EXPECT_TRUE(std::holds_alternative<FrameEvent::Closed>(r.next_for(20s).what));
    EXPECT_EQ(r.readiness().kind, CameraReadiness::Kind::Failed);
    EXPECT_FALSE(r.readiness().failure.empty());
    // The worker ends after its stream closes, so the log and the missing entry are checked only
    // once it is gone.
    ASSERT_TRUE(manager_->wait_for_no_workers(20s));
    EXPECT_EQ(lines_.count("camera worker " + std::to_string(index) + " terminated with error: " +
                           r.readiness().failure),
              1u);
  }
  EXPECT_TRUE(library_->open(3).error().ends_with("Failed to fulfill requested format"));
  FrameReceiver again = subscribe(2);  // a fresh worker tries the camera again
  EXPECT_TRUE(std::holds_alternative<FrameEvent::Closed>(again.next_for(20s).what));
  ASSERT_TRUE(manager_->wait_for_no_workers(20s));
  // Three requests in the loop, the direct open of camera 3 and the fresh request for camera 2
  // make five; failed openings count too.
  EXPECT_EQ(library_->opens.load(), 5);
}

// A camera that gives no picture keeps its clients no longer than the picture time-out, counted
// from its opening or its last picture: then its worker fails, which ends their streams.
TEST(WorkerManagerStalls, ACameraWithoutAPictureForTheTimeOutFailsItsStreams) {
  using Stall = StallingLibrary::Stall;
  struct Case {
    const char* name;
    std::size_t pictures;
    Stall how;
    std::string failure;
  };
  // The failure text depends on the cause: when captures fail the camera is called gone, but when
  // frames arrive and cannot be used, the reason of the frame error is given.
  const std::vector<Case> cases = {
      {"never a picture", 0, Stall::CaptureFails, "no picture from the camera for 5s: the camera is gone"},
      {"pictures, then none", 3, Stall::CaptureFails, "no picture from the camera for 5s: the camera is gone"},
      {"frames that are no image", 0, Stall::BrokenFrames,
       "no picture from the camera for 5s: MJPEG frame missing SOI (FFD8), raw_len=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last picture is taken at the start of its pass, 33 ms after the one before it.
    const auto last_picture = c.pictures == 0 ? 0ms : 33ms * static_cast<int>(c.pictures - 1);
    // Three pictures are taken at 0, 33 and 66 ms, so this is 66 + 5000 - 1 = 5065 ms; with no
    // picture it is 4999. The clock starts with time released up to here, one millisecond short of
    // the time-out.
    const auto just_before = last_picture + 5000ms - 1ms;
    ManualClock clock(just_before);
    CollectedLines lines;
    auto manager = WorkerManager::create(std::make_shared<StallingLibrary>(c.pictures, c.how), {}, clock.clock(),
                                         lines.sink());
    {
      auto r = manager->request_camera_stream(0);
      ASSERT_TRUE(r.has_value());
      // Taking all the pictures first makes the later Empty mean that the stream is still open
      // with nothing new in it.
      for (std::size_t i = 0; i < c.pictures; ++i) {
        ASSERT_TRUE(std::holds_alternative<FrameEvent::Frame>(r->next_for(20s).what)) << i;
      }
      // Each pause is at most 50 ms: the worker has come this far and still waits for a picture.
      ASSERT_TRUE(clock.wait_until_reached(just_before - 50ms));
      EXPECT_EQ(lines.count_starting("camera worker 0 terminated"), 0u);
      EXPECT_GE(lines.count_starting("camera 0 frame"), 1u);  // each failed pass says why
      EXPECT_TRUE(std::holds_alternative<FrameEvent::Empty>(r->try_next().what));

      clock.release_until(24h);
      EXPECT_TRUE(std::holds_alternative<FrameEvent::Closed>(r->next_for(20s).what));
      EXPECT_EQ(r->readiness().kind, CameraReadiness::Kind::Failed);
      EXPECT_EQ(r->readiness().failure, c.failure);
      ASSERT_TRUE(manager->wait_for_no_workers(20s));
      EXPECT_EQ(lines.count("camera worker 0 terminated with error: " + c.failure), 1u);
      EXPECT_EQ(lines.count_starting("camera worker 0 idle"), 0u);
      // A pass comes at most 50 ms after the time-out, so with three pictures the worker stops
      // before 5116 ms although a whole day was released.
      EXPECT_LT(clock.now_ms(), last_picture + 5000ms + 50ms);  // at the first pass past the time-out
    }
  }
}

// A camera library whose driver throws instead of answering.
class ThrowingLibrary : public platform::camera::CameraLibrary {
 public:
  base::Expected<std::vector<platform::camera::CameraDevice>, std::string> list_devices() override {
    // The list is empty, yet the request in the test below is accepted: whether a camera exists
    // shows only when the worker opens it.
    return std::vector<platform::camera::CameraDevice>{};
  }
  base::Expected<std::unique_ptr<platform::camera::OpenCamera>, std::string> open(std::uint32_t) override {
    // Counted before the throw, so that failed attempts show in the total.
    ++opens;
    throw std::runtime_error("driver fell over");
  }
  std::atomic<int> opens{0};
};

TEST(WorkerManagerExceptions, AnExceptionInTheCaptureThreadFailsItsStreamsAndIsReported) {
  CollectedLines lines;
  ManualClock clock;
  auto library = std::make_shared<ThrowingLibrary>();
  auto manager = WorkerManager::create(library, {}, clock.clock(), lines.sink());
  for (int attempt = 1; attempt <= 2; ++attempt) {  // the entry went with the thread: a new one tries again
    auto r = manager->request_camera_stream(0);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(std::holds_alternative<FrameEvent::Closed>(r->next_for(20s).what));
    EXPECT_EQ(r->readiness().kind, CameraReadiness::Kind::Failed);
    EXPECT_EQ(r->readiness().failure, "driver fell over");
    // Without this wait the second request could still meet the entry of the worker that is
    // ending, and no new one would start.
    ASSERT_TRUE(manager->wait_for_no_workers(20s));
    EXPECT_EQ(lines.count("camera worker 0 failed: driver fell over"), static_cast<std::size_t>(attempt));
  }
  EXPECT_EQ(library->opens.load(), 2);
}

}  // namespace
}  // namespace tabulon::camera
