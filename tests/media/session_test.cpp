// The preview session against the peer camera (mounts in tests/peers/30-rtsp-camera.peer.sh), then
// against cameras of its own: failed opens, stalls, drops and size changes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "camera_server.h"
#include "media/camera_info.h"
#include "media/stream_probe.h"
#include "session_fixture.h"
#include "session_test_access.h"

namespace kx::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::u16string kSep = u"  \u25A0  ";
const std::u16string kH264 = u"Codec: [H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10]";

double Db(double amplitude) { return 20.0 * std::log10(amplitude); }

// The analyser got whole 480-frame blocks of every converted frame, joined one
// unbroken tone: a splice or lost stretch makes a step larger than the tone's.
void ExpectWholeBlocksOfTone(SessionRig& rig, double amplitude, double hz) {
  const auto sizes = rig.feed.BlockSizes();
  for (size_t n : sizes) ASSERT_EQ(n, 480u);
  EXPECT_EQ(static_cast<int64_t>(sizes.size()), rig.Stats().analysisFramesConverted.load() / 480);
  EXPECT_EQ(rig.feed.StereoFrames(), rig.Stats().analysisFramesConverted.load()) << "the measurements miss frames";
  const auto values = rig.feed.Values();
  ASSERT_GE(values.size(), 50 * 480u);
  EXPECT_NEAR(Db(PeakOf(values, 480 * 50)), Db(amplitude), 0.5) << "analyser input";
  const double step = amplitude * 2 * 3.141592653589793 * hz / 48000.0;
  double worstBoundary = 0, worstInside = 0;
  size_t crossings = 0;
  // The first 50 blocks are left out: a resampler's output and the AAC encoder's rise into the tone.
  for (size_t i = 480 * 50 + 1; i < values.size(); ++i) {
    const double d = std::abs(static_cast<double>(values[i]) - values[i - 1]);
    double& worst = i % 480 == 0 ? worstBoundary : worstInside;
    worst = std::max(worst, d);
    crossings += values[i - 1] < 0 && values[i] >= 0;
  }
  EXPECT_LE(worstInside, step * 1.2);
  EXPECT_LE(worstBoundary, step * 1.2) << "consecutive blocks do not join";
  const double blocks = static_cast<double>(values.size() - 480 * 50) / 480.0;
  EXPECT_NEAR(static_cast<double>(crossings) / blocks, hz / 100.0, 0.05);
}

// 720p with AAC: its normal conditions (two chunks to a picture, a full queue
// while sound is held) are logged once, not per chunk.
TEST(PreviewSession, PlaysVideoAndAudioTogether) {
  const std::string url = PeerUrl("/av");
  REQUIRE_PEER(url);
  CLogCapture log;
  SessionRig rig;
  const uint64_t earlier = NextPictureGeneration();  // a picture from before the start
  rig.Start(url);
  ASSERT_TRUE(rig.session.HasDecodeThread());
  EXPECT_EQ(rig.Stats().lastProc.load(), static_cast<int32_t>(DecodeProc::AV));
  EXPECT_EQ(rig.host.VideoLine(), kH264 + kSep + u"Video size WxH: [1280x720]" + kSep + u"FPS: [25.0]");
  EXPECT_EQ(rig.host.AudioLine(), u"Codec: [AAC (Advanced Audio Coding)]" + kSep + u"Format: [Float, planar]" +
                                      kSep + u"Channels: [Stereo]" + kSep + u"Sample rate: [48000]");
  EXPECT_TRUE(rig.host.Boxes().empty());

  ASSERT_TRUE(WaitUntil([&] { return rig.target.Frames() >= CRecordingTarget::kRate; }));
  // Audio before clock 3.0 is never written: about three seconds were held back.
  EXPECT_GE(rig.Stats().firstWrittenClockMicros.load(), 3'000'000);
  EXPECT_GE(rig.Stats().audioFramesHeld.load(), 48000 * 29 / 10);
  const auto notes = rig.target.ChunkNotes();
  ASSERT_FALSE(notes.empty());
  for (const auto& n : notes) ASSERT_EQ(n.bytes, size_t{1280} * 720 * 4);
  EXPECT_EQ(rig.target.EmptyPictureChunks(), 0);
  // The spinner turns until the presenter shows one of this start's pictures, not an older one.
  EXPECT_EQ(rig.session.IsBusy(), true);
  rig.session.PictureShown(earlier);
  EXPECT_EQ(rig.session.IsBusy(), true);
  rig.session.PictureShown(notes.front().generation);
  EXPECT_EQ(rig.session.IsBusy(), false);

  // Start while running changes nothing.
  const int clears = rig.host.Clears();
  rig.session.DoPreviewStart();
  EXPECT_EQ(rig.Stats().runs.load(), 1);
  EXPECT_EQ(rig.host.Clears(), clears);

  // AAC chunks are 1024 frames: the analyser's blocks run on across chunk boundaries.
  ASSERT_TRUE(WaitUntil([&] { return rig.feed.Blocks() >= 300 && rig.Stats().dropCopies.load() > 50; }));
  rig.session.Stop();
  EXPECT_GT(rig.Stats().queueDrops.load(), 40);
  for (const char16_t* line : {u"Drop - Copy pFrameRGB_Fill !!!", u"Frame queue full"}) {
    EXPECT_GE(log.CountStarting(line), 1) << ConvertUnicodeToUTF8(line);
    EXPECT_LE(log.CountStarting(line), 2) << ConvertUnicodeToUTF8(line);
  }
  EXPECT_FALSE(rig.session.HasDecodeThread());
  EXPECT_TRUE(rig.session.IsIdle());
  EXPECT_TRUE(CPreviewSessionTestAccess::FrameQueue(rig.session).Empty());
  EXPECT_EQ(rig.Stats().reconnections.load(), 0);
  EXPECT_EQ(rig.host.VideoLine(), u"");
  ExpectWholeBlocksOfTone(rig, 0.5, 1000.0);
}

TEST(PreviewSession, VideoOnlyStreamShowsSolidPicture) {
  const std::string url = PeerUrl("/video");
  REQUIRE_PEER(url);
  SessionRig rig;
  rig.Start(url);
  ASSERT_TRUE(rig.session.HasDecodeThread());
  EXPECT_EQ(rig.Stats().lastProc.load(), static_cast<int32_t>(DecodeProc::Video));
  EXPECT_EQ(rig.host.CountBoxes(u"Audio is not present!"), 1);
  EXPECT_EQ(rig.host.AudioLine(), u"");
  ASSERT_TRUE(WaitUntil([&] { return rig.target.PictureWrites() >= 30; }));
  EXPECT_GE(rig.host.Resizes(), 1);
  // Pixel buffers are reused: a few for the whole run, not one per picture.
  EXPECT_LE(CPreviewSessionTestAccess::PicturePool(rig.session).AllocatedCount(), 4u);
  const PictureRecord slot = rig.target.Slot();
  rig.session.Stop();
  // The record outlives the run and still shows its picture.
  ASSERT_FALSE(slot.Empty());
  ASSERT_EQ(slot.width, 320);
  ASSERT_EQ(slot.height, 240);
  ASSERT_EQ(slot.LineSize(), 320 * 4);
  // The camera paints R 0x30, G 0x80, B 0xC0; BGRA order, opaque.
  for (int y : {0, 120, 239})
    for (int x : {0, 160, 319}) {
      const uint8_t* p = slot.Data() + (y * 320 + x) * 4;
      EXPECT_NEAR(p[0], 0xC0, 6) << x << "," << y;
      EXPECT_NEAR(p[1], 0x80, 6) << x << "," << y;
      EXPECT_NEAR(p[2], 0x30, 6) << x << "," << y;
      EXPECT_EQ(p[3], 0xFF);
    }
  EXPECT_EQ(rig.target.Chunks(), 0);
}

// Sound of each kind at -6.02 dBFS reaches the analyser (the left channel) and
// both device sides at that level; without a device it is still analysed.
TEST(PreviewSession, SoundReachesTheAnalyserAndTheDeviceAtItsLevel) {
  struct Case {
    const char* mount;
    double hz;
    bool device, pictures, rightSilent;
  };
  for (const Case& c : {Case{"/lr", 1000.0, true, false, true}, Case{"/pcmu", 1000.0, true, false, false},
                        Case{"/tone437", 437.0, true, false, false}, Case{"/tone3001", 3001.0, true, false, false},
                        Case{"/tone437", 437.0, false, false, false}, Case{"/avsmall", 1000.0, false, true, false}}) {
    const std::string url = PeerUrl(c.mount);
    REQUIRE_PEER(url);
    SCOPED_TRACE(std::string(c.mount) + (c.device ? " with a device" : " without a device"));
    CLogCapture log;
    SessionRig rig(4000, c.device);
    rig.Start(url);
    ASSERT_TRUE(rig.session.HasDecodeThread());
    if (!c.pictures) {
      EXPECT_EQ(rig.host.CountBoxes(u"Video is not present!"), 1);
      EXPECT_TRUE(log.Contains(u"ffmpeg: Видео поток отсутсвует, запуск предпросмотра невозможен!"));
      EXPECT_EQ(rig.Stats().lastProc.load(), static_cast<int32_t>(DecodeProc::Audio));
    }
    // Two seconds of output after the three held back (so past the AAC encoder's start).
    ASSERT_TRUE(WaitUntil([&] { return rig.feed.Blocks() >= 200; })) << "nothing reached the analyser";
    if (!c.device) {
      // Sound alone ends the busy state; pictures only once one is shown (none is here).
      EXPECT_EQ(rig.session.IsBusy(), c.pictures);
    }
    if (c.pictures) {
      // No render loop takes pictures with the chunks: each goes to the target alone.
      ASSERT_TRUE(WaitUntil([&] { return rig.target.PictureWrites() >= 10; })) << "no picture without a device";
      EXPECT_EQ(rig.target.Slot().width, 320);
    }
    rig.session.Stop();
    ExpectWholeBlocksOfTone(rig, 0.5, c.hz);
    if (!c.device) {
      EXPECT_EQ(rig.target.Chunks(), 0);
      EXPECT_EQ(rig.target.PictureWrites() > 0, c.pictures);
      continue;
    }
    EXPECT_EQ(rig.target.EmptyPictureChunks(), rig.target.Chunks());
    EXPECT_GE(rig.Stats().firstWrittenClockMicros.load(), 3'000'000);
    const auto samples = rig.target.Samples();
    const size_t skip = CRecordingTarget::kRate / 2;
    for (int side : {0, 1}) {
      const std::vector<float> channel = Channel(samples, 2, side);
      ASSERT_GT(channel.size(), skip * 2);
      if (side == 1 && c.rightSilent) {
        EXPECT_LT(PeakOf(channel), 0.01f) << "the device got silence on the right";
        continue;
      }
      EXPECT_NEAR(Db(PeakOf(channel, skip)), Db(0.5), 0.5) << "device side " << side;
      const std::vector<float> settled(channel.begin() + static_cast<ptrdiff_t>(skip), channel.end());
      EXPECT_NEAR(ZeroCrossingRate(settled, CRecordingTarget::kRate), c.hz, c.hz * 0.015) << "device side " << side;
    }
  }
}

// Red with a tone, blue with silence, once a second; one G.711 chunk a picture
// keeps the queue full, so a chunk must take the newest picture, not the oldest.
TEST(PreviewSession, ChunkThatStartsAToneShowsThePictureOfThatMoment) {
  const std::string url = PeerUrl("/avsync");
  REQUIRE_PEER(url);
  SessionRig rig;
  rig.Start(url);
  ASSERT_TRUE(rig.session.HasDecodeThread());
  auto onsets = [&] {
    const auto notes = rig.target.ChunkNotes();
    std::vector<size_t> found;
    for (size_t c = 1; c < notes.size(); ++c)
      if (notes[c].peak > 0.1f && notes[c - 1].peak < 0.02f) found.push_back(c);
    return found;
  };
  // Three tone onsets after the three seconds held back.
  ASSERT_TRUE(WaitUntil([&] { return onsets().size() >= 3 && rig.target.ChunkNotes().size() > onsets()[2] + 12; }));
  rig.session.Stop();
  const auto notes = rig.target.ChunkNotes();
  // Every chunk shows the newest picture converted when it was written.
  for (size_t c = 0; c < notes.size(); ++c) {
    ASSERT_GE(notes[c].pts, 0);
    ASSERT_EQ(notes[c].pts, notes[c].newest) << "chunk " << c;
  }
  for (size_t c : onsets()) {
    // The first red picture of this step, as the following chunks show it.
    int64_t firstRed = -1;
    for (size_t k = c; k < std::min(notes.size(), c + 12) && firstRed < 0; ++k)
      if (notes[k].red > 160 && notes[k].blue < 96) firstRed = notes[k].pts;
    ASSERT_GE(firstRed, 0) << "no red picture after the onset at chunk " << c;
    // Encoder and decoder put the picture up to two frames after its sound; the queue adds nothing.
    EXPECT_LE(firstRed - notes[c].pts, 2) << "the onset chunk " << c << " shows picture " << notes[c].pts
                                          << ", the step's first picture is " << firstRed;
  }
}

// A long wait on the set-up lock (a slow sound server) is not the camera's
// silence; G.711 alone has no parser to hide a failed read.
TEST(PreviewSession, WaitOnTheSetupLockIsNoSilence) {
  for (const char* mount : {"/tone3001", "/avsmall"}) {
    const std::string url = PeerUrl(mount);
    REQUIRE_PEER(url);
    SCOPED_TRACE(mount);
    CLogCapture log;
    SessionRig rig(1000);  // the quiet limit is OpenTimeout: one second
    rig.Start(url);
    ASSERT_TRUE(rig.session.HasDecodeThread());
    ASSERT_TRUE(WaitUntil([&] { return rig.target.Chunks() >= 20; }));
    {
      std::lock_guard<std::mutex> setup(rig.target.SetupLock());
      std::this_thread::sleep_for(2500ms);
    }
    const int64_t chunks = rig.target.Chunks();
    ASSERT_TRUE(WaitUntil([&] { return rig.target.Chunks() >= chunks + 20; }));
    EXPECT_EQ(rig.Stats().reconnections.load(), 0);
    EXPECT_EQ(rig.Stats().runs.load(), 1);
    EXPECT_FALSE(log.Contains(u"av_read_frame != 0"));
    rig.session.Stop();
  }
}

// One opening with `limits`: the decoders and camera lines must not depend on how far the search read.
struct Opening {
  DecodeProc proc = DecodeProc::None;
  std::vector<std::string> facts;
  int64_t fullProbes = 0;
};

Opening Open(const std::string& url, const ProbeLimits& limits) {
  SessionRig rig;
  rig.session.SetURL(std::u16string(url.begin(), url.end()));
  rig.session.SetProbeLimits(limits);
  Opening o;
  o.proc = CPreviewSessionTestAccess::OpenStream(rig.session, false);
  if (const AVCodecContext* v = CPreviewSessionTestAccess::VideoCodecContext(rig.session))
    o.facts.push_back("decoder " + std::to_string(v->width) + "x" + std::to_string(v->height) + " " +
                      (v->pix_fmt >= 0 ? av_get_pix_fmt_name(v->pix_fmt) : "none"));
  if (const AVCodecContext* a = CPreviewSessionTestAccess::AudioCodecContext(rig.session))
    o.facts.push_back("decoder " + std::to_string(a->sample_rate) + " Hz " + std::to_string(a->ch_layout.nb_channels) +
                      " ch " + (a->sample_fmt >= 0 ? av_get_sample_fmt_name(a->sample_fmt) : "none"));
  o.facts.push_back(ConvertUnicodeToUTF8(rig.host.VideoLine()));
  o.facts.push_back(ConvertUnicodeToUTF8(rig.host.AudioLine()));
  o.fullProbes = rig.Stats().fullProbes.load();
  CPreviewSessionTestAccess::CloseStream(rig.session);
  rig.session.SetIdle();
  return o;
}

// Every mount sends a key frame first, so the short search is enough; one that
// reads nothing cannot know an H.264 picture's size and the full search takes over.
TEST(StreamProbe, ShortSearchFindsWhatTheFullSearchFindsAndAStopEndsIt) {
  REQUIRE_PEER(PeerUrl("/av"));
  ProbeLimits nothing = ProbeLimits::Bounded();
  nothing.probeSize = 0;
  nothing.analyzeDurationUs = 1;
  struct Mount {
    const char* path;
    DecodeProc proc;
  };
  for (const Mount& m : {Mount{"/video", DecodeProc::Video}, Mount{"/pcmu", DecodeProc::Audio},
                         Mount{"/tone437", DecodeProc::Audio}, Mount{"/lr", DecodeProc::Audio},
                         Mount{"/av", DecodeProc::AV}, Mount{"/avsync", DecodeProc::AV},
                         Mount{"/slowaudio", DecodeProc::AV}}) {
    SCOPED_TRACE(m.path);
    const std::string url = PeerUrl(m.path);
    const Opening full = Open(url, ProbeLimits::Full());
    const Opening bounded = Open(url, ProbeLimits::Bounded());
    ASSERT_EQ(full.proc, m.proc);
    ASSERT_GT(full.facts.size(), 2u);
    EXPECT_EQ(bounded.proc, full.proc);
    EXPECT_EQ(bounded.facts, full.facts);
    EXPECT_EQ(bounded.fullProbes, 0);
    if (m.proc == DecodeProc::Audio || std::string(m.path) == "/avsync" || std::string(m.path) == "/slowaudio") continue;
    const Opening fallback = Open(url, nothing);
    EXPECT_EQ(fallback.fullProbes, 1);
    EXPECT_EQ(fallback.facts, full.facts);
  }
  // A stop as the search begins ends it: nothing shown, no full search on top.
  struct StopAtSearch : ISessionTestHook {
    void At(CPreviewSession& session, SessionPoint point) override {
      if (point == SessionPoint::BeforeStreamSearch) CPreviewSessionTestAccess::RequestStop(session);
    }
  } hook;
  SessionRig rig;
  rig.session.SetTestHook(&hook);
  const std::string url = PeerUrl("/av");
  rig.session.SetURL(std::u16string(url.begin(), url.end()));
  CPreviewSessionTestAccess::OpenStream(rig.session, false);
  EXPECT_EQ(rig.Stats().fullProbes.load(), 0);
  EXPECT_EQ(rig.Stats().openFailures.load(), 0);
  EXPECT_TRUE(rig.host.Boxes().empty());
  EXPECT_TRUE(rig.host.VideoLine().empty());
  rig.session.SetTestHook(nullptr);
  CPreviewSessionTestAccess::CloseStream(rig.session);
  rig.session.SetIdle();
}

// --- Against cameras of the tests' own, which they can stop, resume or kill.
constexpr int kOpenTimeoutMs = 1500;

// A port that never answers fails the open after OpenTimeout on either thread;
// a stop cancels an open without the error.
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
      EXPECT_GE(std::chrono::duration<double>(Clock::now() - t0).count(), kOpenTimeoutMs / 1000.0 * 0.9);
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

// One small camera through the ways a run ends.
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
    // The user still wants playback: a reconnecting run would make the stop wait forever.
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

// Holds the decode thread at one point of a reconnection until a stop is requested.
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

// A size change reconnects once with the new size; a stop during that reconnection leaves the bar clear.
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
