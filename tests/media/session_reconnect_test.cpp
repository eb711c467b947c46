// Opening failures, stalls, drops and size changes, each against a camera
// of the test's own that it can stop, resume or kill.
#include <atomic>
#include <thread>

#include "camera_server.h"
#include "session_fixture.h"
#include "session_test_access.h"

namespace kx::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kOpenTimeoutMs = 1500;

// Small pictures and a tone: cheap for the machine, the same paths as a camera.
std::vector<std::string> SmallAvCamera() {
  return {"--mount", "/av=" + LaunchH264(320, 240) + " " + LaunchAac()};
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

TEST(PreviewSessionOpen, NeverAnsweringPortFailsAfterOpenTimeout) {
  CCameraServer silent({"--silent"});
  ASSERT_GT(silent.Port(), 0);
  CLogCapture log;
  SessionRig rig(kOpenTimeoutMs);
  const auto t0 = Clock::now();
  rig.Start(silent.Url("/cam"));
  const double took = Seconds(Clock::now() - t0);
  EXPECT_GE(took, kOpenTimeoutMs / 1000.0 * 0.9);
  EXPECT_LT(took, 30.0);  // it does not hang
  ASSERT_EQ(rig.host.CountBoxes(u"Error rtsp url!"), 1);
  EXPECT_EQ(rig.host.Boxes()[0].icon, MessageIcon::Error);
  EXPECT_TRUE(log.Contains(u"Error rtsp url!"));
  EXPECT_TRUE(rig.session.IsIdle());
  EXPECT_FALSE(rig.session.HasDecodeThread());
  EXPECT_TRUE(rig.session.IsPlaying());
  EXPECT_EQ(CPreviewSessionTestAccess::FormatContext(rig.session), nullptr);
}

// The window's start opens on the decode thread: a failing open says so as
// before and then tells the host the thread ended; a stop cancels an open
// without an error and without that word.
TEST(PreviewSessionOpen, OpenOnTheDecodeThreadFailsAsBeforeOrIsCancelledByStop) {
  CCameraServer silent({"--silent"});
  ASSERT_GT(silent.Port(), 0);
  const std::string url = silent.Url("/cam");
  {
    SessionRig rig(kOpenTimeoutMs);
    rig.session.SetURL(std::u16string(url.begin(), url.end()));
    rig.session.Start(CPreviewSession::OpenOn::DecodeThread);
    EXPECT_TRUE(rig.session.HasDecodeThread());
    ASSERT_TRUE(WaitUntil([&] { return rig.host.Endings() == 1; }));
    EXPECT_EQ(rig.host.CountBoxes(u"Error rtsp url!"), 1) << "the box comes before the ending";
    EXPECT_FALSE(rig.session.HasDecodeThread());
    EXPECT_TRUE(rig.session.IsIdle());
    EXPECT_EQ(rig.session.Stats().openFailures.load(), 1);
    EXPECT_TRUE(rig.session.IsPlaying());
  }
  SessionRig rig(60000);  // the watchdog cannot fire within this test
  rig.session.SetURL(std::u16string(url.begin(), url.end()));
  rig.session.Start(CPreviewSession::OpenOn::DecodeThread);
  ASSERT_TRUE(WaitUntil([&] { return CPreviewSessionTestAccess::Watchdog(rig.session).bOpening.load(); }));
  rig.session.Stop();
  EXPECT_TRUE(rig.session.IsIdle());
  EXPECT_EQ(rig.session.Stats().openStops.load(), 1);
  EXPECT_EQ(rig.session.Stats().openFailures.load(), 0);
  EXPECT_EQ(CPreviewSessionTestAccess::Watchdog(rig.session).bTimedOut.load(), 0);
  EXPECT_TRUE(rig.host.Boxes().empty());
  EXPECT_EQ(rig.host.Endings(), 0);
}

TEST(PreviewSessionOpen, DigestAuthenticatedMount) {
  const std::string password = "p@ss:w0rd";
  CCameraServer camera({"--auth", "kx:" + password, "--mount",
                        "/a=audiotestsrc is-live=true wave=sine freq=1000 volume=0.5 ! "
                        "audio/x-raw,rate=8000,channels=1,format=S16LE ! mulawenc ! rtppcmupay name=pay0"});
  ASSERT_GT(camera.Port(), 0);
  const std::string port = std::to_string(camera.Port());
  CLogCapture log;
  {
    SessionRig rig(kOpenTimeoutMs);
    rig.Start("rtsp://kx:p%40ss%3Aw0rd@127.0.0.1:" + port + "/a");
    EXPECT_TRUE(rig.session.HasDecodeThread());
    EXPECT_EQ(rig.host.CountBoxes(u"Error rtsp url!"), 0);
    EXPECT_NE(rig.host.AudioLine(), u"");
    rig.session.Stop();
  }
  {
    SessionRig rig(kOpenTimeoutMs);
    rig.Start("rtsp://kx:wrong%40pass@127.0.0.1:" + port + "/a");
    EXPECT_FALSE(rig.session.HasDecodeThread());
    EXPECT_EQ(rig.host.CountBoxes(u"Error rtsp url!"), 1);
    EXPECT_TRUE(rig.session.IsIdle());
  }
  bool sawUrl = false;
  for (const auto& line : log.Lines()) {
    sawUrl |= line.rfind(u"URL: rtsp://kx:***@127.0.0.1:", 0) == 0;
    EXPECT_EQ(line.find(u"p@ss"), std::u16string::npos);
    EXPECT_EQ(line.find(u"p%40ss"), std::u16string::npos);
    EXPECT_EQ(line.find(u"wrong"), std::u16string::npos);
  }
  EXPECT_TRUE(sawUrl);
}

class StalledCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(camera.Port(), 0);
    rig.Start(camera.Url("/av"));
    ASSERT_TRUE(rig.session.HasDecodeThread());
    ASSERT_TRUE(WaitUntil([&] { return rig.session.Stats().picturesConverted.load() >= 5; }));
  }
  CCameraServer camera{SmallAvCamera()};
  CLogCapture log;
  SessionRig rig{kOpenTimeoutMs};
};

TEST_F(StalledCamera, StopDoesNotWaitForTheCamera) {
  camera.Pause();
  std::this_thread::sleep_for(200ms);  // the decode thread is now waiting for data
  const auto t0 = Clock::now();
  rig.session.Stop();
  EXPECT_LT(Seconds(Clock::now() - t0), 3.0);  // about the stop request's poll, not OpenTimeout
  EXPECT_TRUE(rig.session.IsIdle());
  EXPECT_EQ(rig.session.Stats().reconnections.load(), 0);
  EXPECT_TRUE(CPreviewSessionTestAccess::FrameQueue(rig.session).Empty());
}

TEST_F(StalledCamera, QuietCameraEndsTheRunAndReconnectsWhenBack) {
  camera.Pause();
  // After OpenTimeout without a packet the read fails and the run restarts.
  ASSERT_TRUE(WaitUntil([&] { return rig.session.Stats().reconnections.load() >= 1; }));
  camera.Resume();  // back before the reconnection's open times out
  ASSERT_TRUE(WaitUntil([&] { return rig.session.Stats().runs.load() >= 2; }));
  const int64_t before = rig.session.Stats().picturesConverted.load();
  ASSERT_TRUE(WaitUntil([&] { return rig.session.Stats().picturesConverted.load() >= before + 5; }));
  EXPECT_EQ(rig.session.Stats().reconnections.load(), 1);
  EXPECT_EQ(rig.host.CountBoxes(u"Error rtsp url!"), 0);
  EXPECT_TRUE(log.Contains(u"av_read_frame != 0 (Format AV was changed)"));
  EXPECT_TRUE(log.Contains(u"call DoPreviewStart ..."));
  rig.session.Stop();
  EXPECT_TRUE(rig.session.IsIdle());
}

TEST_F(StalledCamera, StopDuringReconnectionPreventsTheRestart) {
  camera.Pause();
  ASSERT_TRUE(WaitUntil([&] { return rig.session.Stats().reconnections.load() >= 1; }));
  const auto t0 = Clock::now();
  rig.session.Stop();  // the reconnection is inside its open now
  EXPECT_LT(Seconds(Clock::now() - t0), 3.0);
  EXPECT_FALSE(rig.session.HasDecodeThread());
  EXPECT_TRUE(rig.session.IsIdle());
  EXPECT_EQ(rig.session.Stats().runs.load(), 1);
  EXPECT_EQ(rig.host.CountBoxes(u"Error rtsp url!"), 0);
  camera.Resume();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rig.session.Stats().runs.load(), 1);
}

TEST_F(StalledCamera, StopRequestWinsOverThePlayingFlag) {
  // StopPreview while the user still wants playback (m_bPlaying 1): the
  // ending run must not reconnect, or the wait for it would never end.
  rig.session.StopPreview();
  EXPECT_FALSE(rig.session.HasDecodeThread());
  EXPECT_EQ(rig.session.Stats().runs.load(), 1);
  EXPECT_EQ(rig.session.Stats().reconnections.load(), 0);
  // The next start clears the request and plays again.
  rig.session.DoPreviewStart();
  ASSERT_TRUE(rig.session.HasDecodeThread());
  const int64_t before = rig.session.Stats().picturesConverted.load();
  EXPECT_TRUE(WaitUntil([&] { return rig.session.Stats().picturesConverted.load() > before; }));
  rig.session.Stop();
}

TEST_F(StalledCamera, KilledCameraGetsExactlyOneReconnection) {
  camera.Kill();
  ASSERT_TRUE(WaitUntil([&] { return !rig.session.HasDecodeThread(); }));
  EXPECT_EQ(rig.session.Stats().reconnections.load(), 1);
  EXPECT_EQ(rig.session.Stats().runs.load(), 1);
  EXPECT_EQ(rig.host.CountBoxes(u"Error rtsp url!"), 1);
  EXPECT_TRUE(rig.session.IsPlaying());  // the user still wants playback: Start is enabled again
  EXPECT_TRUE(rig.session.IsIdle());
  EXPECT_TRUE(CPreviewSessionTestAccess::FrameQueue(rig.session).Empty());
  rig.session.Stop();
}

// Holds the decode thread at one point of a reconnection until a stop is
// requested: what a Stop arriving exactly then looks like.
class HoldUntilStop : public ISessionTestHook {
 public:
  HoldUntilStop(SessionPoint point, int ordinal) : m_point(point), m_ordinal(ordinal) {}
  void At(CPreviewSession& session, SessionPoint point) override {
    if (session.Stats().reconnections.load() == 0 || point != m_point || ++m_seen != m_ordinal) return;
    m_held = true;
    while (!session.StopRequested()) std::this_thread::sleep_for(1ms);
  }
  std::atomic<bool> m_held{false};

 private:
  const SessionPoint m_point;
  const int m_ordinal;
  int m_seen = 0;  // decode thread only
};

// A camera that changes its picture size ends the run, and the reconnection
// opens it again and sends its camera lines. A Stop that arrives while the
// reconnection is about to send a line leaves the bar clear.
TEST(PreviewSessionRestart, StopDuringReconnectionLeavesTheInformationClear) {
  struct Case {
    SessionPoint point;
    int ordinal;
    const char* name;
  };
  for (const Case& c : {Case{SessionPoint::BeforeCameraInfo, 2, "before the video line"},
                        Case{SessionPoint::BeforeCameraInfo, 3, "before the audio line"},
                        Case{SessionPoint::BeforeRun, 1, "before the new run"},
                        Case{SessionPoint::BeforeResizeTargets, 1, "before ResizeTargets"}}) {
    SCOPED_TRACE(c.name);
    CCameraServer camera({"--resize-after", "1", "--resize-caps", "video/x-raw,width=160,height=120,framerate=25/1",
                          "--mount", "/v=" + LaunchH264(320, 240, "videotestsrc is-live=true", "sizecaps") + " " +
                                         LaunchAac()});
    ASSERT_GT(camera.Port(), 0);
    SessionRig rig(kOpenTimeoutMs);
    HoldUntilStop hold(c.point, c.ordinal);
    rig.session.SetTestHook(&hold);
    rig.Start(camera.Url("/v"));
    ASSERT_TRUE(WaitUntil([&] { return hold.m_held.load(); }));
    const int resizes = rig.host.Resizes();
    rig.session.Stop();
    EXPECT_FALSE(rig.session.HasDecodeThread());
    EXPECT_EQ(rig.host.LastInfo(), CameraInfoLine::Clear);
    EXPECT_EQ(rig.host.VideoLine(), u"");
    EXPECT_EQ(rig.host.AudioLine(), u"");
    EXPECT_EQ(rig.host.Resizes(), resizes);  // nothing of the new run reached the host
    EXPECT_EQ(rig.session.Stats().runs.load(), 2);
    EXPECT_TRUE(rig.session.IsIdle());
    EXPECT_EQ(CPreviewSessionTestAccess::FormatContext(rig.session), nullptr);
  }
}

TEST(PreviewSessionRestart, SizeChangeRestartsOnceWithTheNewSize) {
  CCameraServer camera({"--resize-after", "1.5", "--resize-caps", "video/x-raw,width=160,height=120,framerate=25/1",
                        "--mount", "/v=" + LaunchH264(320, 240, "videotestsrc is-live=true", "sizecaps")});
  ASSERT_GT(camera.Port(), 0);
  SessionRig rig(kOpenTimeoutMs);
  rig.Start(camera.Url("/v"));
  ASSERT_TRUE(WaitUntil([&] { return rig.target.Slot().width == 320; }));
  ASSERT_TRUE(WaitUntil([&] { return rig.target.Slot().width == 160; }));
  EXPECT_EQ(rig.target.Slot().height, 120);
  EXPECT_EQ(rig.session.VideoSize(), (VideoSize{160, 120}));
  EXPECT_EQ(rig.session.Stats().runs.load(), 2);
  EXPECT_EQ(rig.session.Stats().reconnections.load(), 1);
  EXPECT_GE(rig.host.Resizes(), 2);
  EXPECT_NE(rig.host.VideoLine().find(u"Video size WxH: [160x120]"), std::u16string::npos);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(rig.session.Stats().runs.load(), 2);
  rig.session.Stop();
  EXPECT_TRUE(rig.session.IsIdle());
}

}  // namespace
}  // namespace kx::test
