// Opening failures, stalls, drops and size changes against cameras of the
// tests' own that they can stop, resume or kill.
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

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A port that accepts and never answers: the open fails after OpenTimeout with
// the error box, on the caller's thread and on the decode thread alike (which
// then tells the host it ended); a stop cancels an open without an error and
// without that word.
TEST(PreviewSessionOpen, NeverAnsweringPortFailsAfterOpenTimeoutOrIsCancelledByStop) {
  CCameraServer silent({"--silent"});
  ASSERT_GT(silent.Port(), 0);
  const std::string url = silent.Url("/cam");
  for (auto on : {CPreviewSession::OpenOn::Caller, CPreviewSession::OpenOn::DecodeThread}) {
    SCOPED_TRACE(on == CPreviewSession::OpenOn::Caller ? "caller" : "decode thread");
    SessionRig rig(kOpenTimeoutMs);
    const auto t0 = Clock::now();
    rig.Start(url, on);
    if (on == CPreviewSession::OpenOn::Caller) {
      EXPECT_GE(SecondsSince(t0), kOpenTimeoutMs / 1000.0 * 0.9);
      EXPECT_EQ(rig.host.Endings(), 0);
    } else {
      EXPECT_TRUE(rig.session.HasDecodeThread());
      ASSERT_TRUE(WaitUntil([&] { return rig.host.Endings() == 1; }));
    }
    ASSERT_EQ(rig.host.CountBoxes(u"Error rtsp url!"), 1) << "the box comes before the ending";
    EXPECT_EQ(rig.host.Boxes()[0].icon, MessageIcon::Error);
    EXPECT_TRUE(rig.session.IsIdle());
    EXPECT_FALSE(rig.session.HasDecodeThread());
    EXPECT_EQ(rig.Stats().openFailures.load(), 1);
    EXPECT_EQ(rig.session.IsPlaying(), true);
    EXPECT_EQ(CPreviewSessionTestAccess::FormatContext(rig.session), nullptr);
  }
  SessionRig rig(60000);  // the watchdog cannot fire within this test
  rig.Start(url, CPreviewSession::OpenOn::DecodeThread);
  ASSERT_TRUE(WaitUntil([&] { return CPreviewSessionTestAccess::Watchdog(rig.session).bOpening.load(); }));
  rig.session.Stop();
  EXPECT_TRUE(rig.session.IsIdle());
  EXPECT_EQ(rig.Stats().openStops.load(), 1);
  EXPECT_EQ(rig.Stats().openFailures.load(), 0);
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
  for (const std::string secret : {"p%40ss%3Aw0rd", "wrong%40pass"}) {
    SessionRig rig(kOpenTimeoutMs);
    rig.Start("rtsp://kx:" + secret + "@127.0.0.1:" + port + "/a");
    const bool right = secret[0] == 'p';
    EXPECT_EQ(rig.session.HasDecodeThread(), right) << secret;
    EXPECT_EQ(rig.host.CountBoxes(u"Error rtsp url!"), right ? 0 : 1) << secret;
    EXPECT_EQ(rig.host.AudioLine().empty(), !right) << secret;
    rig.session.Stop();
  }
  EXPECT_GE(log.CountStarting(u"URL: rtsp://kx:***@127.0.0.1:"), 1);
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.find(u"p@ss"), std::u16string::npos);
    EXPECT_EQ(line.find(u"p%40ss"), std::u16string::npos);
    EXPECT_EQ(line.find(u"wrong"), std::u16string::npos);
  }
}

// One small camera (320x240 and a tone) through the ways a run ends: the
// user's stop while the camera stalls, the camera going quiet and coming
// back, a stop during the reconnection, and the camera killed.
TEST(StalledCamera, StopsQuietSpellsReconnectionsAndAKilledCamera) {
  CCameraServer camera({"--mount", "/av=" + LaunchH264(320, 240) + " " + LaunchAac()});
  ASSERT_GT(camera.Port(), 0);
  CLogCapture log;
  SessionRig rig{kOpenTimeoutMs};
  auto& stats = rig.Stats();
  auto startAndPlay = [&] {
    rig.Start(camera.Url("/av"));
    ASSERT_TRUE(rig.session.HasDecodeThread());
    const int64_t before = stats.picturesConverted.load();
    ASSERT_TRUE(WaitUntil([&] { return stats.picturesConverted.load() >= before + 5; }));
  };
  ASSERT_NO_FATAL_FAILURE(startAndPlay());
  {
    SCOPED_TRACE("the stop request wins over the playing flag");
    // StopPreview while the user still wants playback (m_bPlaying 1): the
    // ending run must not reconnect, or the wait for it would never end.
    rig.session.StopPreview();
    EXPECT_FALSE(rig.session.HasDecodeThread());
    EXPECT_EQ(stats.runs.load(), 1);
    EXPECT_EQ(stats.reconnections.load(), 0);
    // The next start clears the request and plays again.
    rig.session.DoPreviewStart();
    ASSERT_TRUE(rig.session.HasDecodeThread());
    const int64_t before = stats.picturesConverted.load();
    ASSERT_TRUE(WaitUntil([&] { return stats.picturesConverted.load() > before; }));
  }
  {
    SCOPED_TRACE("a quiet camera ends the run and is reconnected when back");
    camera.Pause();
    // After OpenTimeout without a packet the read fails and the run restarts.
    ASSERT_TRUE(WaitUntil([&] { return stats.reconnections.load() >= 1; }));
    camera.Resume();  // back before the reconnection's open times out
    ASSERT_TRUE(WaitUntil([&] { return stats.runs.load() >= 3; }));
    const int64_t before = stats.picturesConverted.load();
    ASSERT_TRUE(WaitUntil([&] { return stats.picturesConverted.load() >= before + 5; }));
    EXPECT_EQ(stats.reconnections.load(), 1);
    EXPECT_EQ(rig.host.CountBoxes(u"Error rtsp url!"), 0);
    EXPECT_TRUE(log.Contains(u"av_read_frame != 0 (Format AV was changed)"));
    EXPECT_TRUE(log.Contains(u"call DoPreviewStart ..."));
  }
  {
    SCOPED_TRACE("a stop does not wait for a stalled camera");
    camera.Pause();
    std::this_thread::sleep_for(200ms);  // the decode thread is now waiting for data
    rig.session.Stop();  // a stop that waited for the camera would never end
    EXPECT_TRUE(rig.session.IsIdle());
    EXPECT_EQ(stats.reconnections.load(), 1);
    EXPECT_TRUE(CPreviewSessionTestAccess::FrameQueue(rig.session).Empty());
    camera.Resume();
  }
  {
    SCOPED_TRACE("a stop during the reconnection prevents the restart");
    ASSERT_NO_FATAL_FAILURE(startAndPlay());
    const int64_t runs = stats.runs.load();
    camera.Pause();
    ASSERT_TRUE(WaitUntil([&] { return stats.reconnections.load() >= 2; }));
    rig.session.Stop();  // the reconnection is inside its open now
    EXPECT_FALSE(rig.session.HasDecodeThread());
    EXPECT_TRUE(rig.session.IsIdle());
    EXPECT_EQ(rig.host.CountBoxes(u"Error rtsp url!"), 0);
    camera.Resume();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(stats.runs.load(), runs);
  }
  {
    SCOPED_TRACE("a killed camera gets exactly one reconnection");
    ASSERT_NO_FATAL_FAILURE(startAndPlay());
    const int64_t runs = stats.runs.load(), reconnections = stats.reconnections.load();
    camera.Kill();
    ASSERT_TRUE(WaitUntil([&] { return !rig.session.HasDecodeThread(); }));
    EXPECT_EQ(stats.reconnections.load(), reconnections + 1);
    EXPECT_EQ(stats.runs.load(), runs);
    EXPECT_EQ(rig.host.CountBoxes(u"Error rtsp url!"), 1);
    EXPECT_EQ(rig.session.IsPlaying(), true);  // the user still wants playback: Start is enabled again
    EXPECT_TRUE(rig.session.IsIdle());
    EXPECT_TRUE(CPreviewSessionTestAccess::FrameQueue(rig.session).Empty());
    rig.session.Stop();
  }
}

// Holds the decode thread at one point of a reconnection until a stop is
// requested: what a Stop arriving exactly then looks like.
class HoldUntilStop : public ISessionTestHook {
 public:
  HoldUntilStop(SessionRig& rig, SessionPoint point, int ordinal) : m_rig(rig), m_point(point), m_ordinal(ordinal) {}
  void At(CPreviewSession& session, SessionPoint point) override {
    if (m_rig.Stats().reconnections.load() == 0 || point != m_point || ++m_seen != m_ordinal) return;
    m_held = true;
    while (!session.StopRequested()) std::this_thread::sleep_for(1ms);
  }
  std::atomic<bool> m_held{false};

 private:
  SessionRig& m_rig;
  const SessionPoint m_point;
  const int m_ordinal;
  int m_seen = 0;  // decode thread only
};

// A camera that changes its picture size ends the run, and the reconnection
// opens it again with the new size, once. A Stop that arrives while the
// reconnection is about to send a line leaves the bar clear.
TEST(PreviewSessionRestart, SizeChangeRestartsOnceAndAStopDuringItLeavesTheInformationClear) {
  struct Case {
    SessionPoint point;
    int ordinal;  // 0: no stop
    const char* name;
  };
  for (const Case& c : {Case{SessionPoint::BeforeCameraInfo, 2, "before the video line"},
                        Case{SessionPoint::BeforeCameraInfo, 3, "before the audio line"},
                        Case{SessionPoint::BeforeRun, 1, "before the new run"},
                        Case{SessionPoint::BeforeResizeTargets, 1, "before ResizeTargets"},
                        Case{SessionPoint::BeforeRun, 0, "no stop"}}) {
    SCOPED_TRACE(c.name);
    CCameraServer camera({"--resize-after", "1", "--resize-caps", "video/x-raw,width=160,height=120,framerate=25/1",
                          "--mount", "/v=" + LaunchH264(320, 240, "videotestsrc is-live=true", "sizecaps") + " " +
                                         LaunchAac()});
    ASSERT_GT(camera.Port(), 0);
    SessionRig rig(kOpenTimeoutMs);
    HoldUntilStop hold(rig, c.point, c.ordinal);
    if (c.ordinal > 0) rig.session.SetTestHook(&hold);
    rig.Start(camera.Url("/v"));
    if (c.ordinal == 0) {
      ASSERT_TRUE(WaitUntil([&] { return rig.target.Slot().width == 160; }));
      EXPECT_EQ(rig.target.Slot().height, 120);
      EXPECT_EQ(rig.session.VideoSize(), (VideoSize{160, 120}));
      EXPECT_EQ(rig.Stats().reconnections.load(), 1);
      EXPECT_GE(rig.host.Resizes(), 2);
      EXPECT_NE(rig.host.VideoLine().find(u"Video size WxH: [160x120]"), std::u16string::npos);
      std::this_thread::sleep_for(500ms);
      EXPECT_EQ(rig.Stats().runs.load(), 2);
      rig.session.Stop();
      EXPECT_TRUE(rig.session.IsIdle());
      continue;
    }
    ASSERT_TRUE(WaitUntil([&] { return hold.m_held.load(); }));
    const int resizes = rig.host.Resizes();
    rig.session.Stop();
    EXPECT_FALSE(rig.session.HasDecodeThread());
    EXPECT_EQ(rig.host.LastInfo(), CameraInfoLine::Clear);
    EXPECT_EQ(rig.host.VideoLine(), u"");
    EXPECT_EQ(rig.host.AudioLine(), u"");
    EXPECT_EQ(rig.host.Resizes(), resizes);  // nothing of the new run reached the host
    EXPECT_EQ(rig.Stats().runs.load(), 2);
    EXPECT_TRUE(rig.session.IsIdle());
    EXPECT_EQ(CPreviewSessionTestAccess::FormatContext(rig.session), nullptr);
  }
}

}  // namespace
}  // namespace kx::test
