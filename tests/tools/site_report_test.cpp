// The site check's platform-free parts: the camera list, the report page and its pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "camera_list.h"
#include "dialogs/bookmark.h"
#include "png_image.h"
#include "site_report.h"
#include "watch_figures.h"

namespace kx::probe {
namespace {

TEST(CameraList, NamesCommentsBlanksAndGarbagePerLine) {
  const std::string text =
      "# the yard\r\n"
      "\n"
      "   \t  \n"
      "Gate\trtsp://admin:s3cret@10.0.0.7:554/main\r\n"
      "rtsp://10.0.0.8/ch1\n"
      "  RTSPS://10.0.0.9/x  \n"
      "http://10.0.0.10/not-a-camera\n"
      "Hall\tftp://user:hunter2@10.0.0.11/\n"
      "rtsp://10.0.0.12/with space\n" +
      std::string(5000, '\x01') + "\nrtsp://";  // a long line of control bytes; no end of line on the last
  std::vector<ListProblem> problems;
  const std::vector<CameraEntry> cameras = ParseCameraList(text, problems);
  ASSERT_EQ(cameras.size(), 3u);
  EXPECT_EQ(cameras[0].name, "Gate");
  EXPECT_EQ(cameras[0].url, "rtsp://admin:s3cret@10.0.0.7:554/main");
  EXPECT_EQ(cameras[1].name, "rtsp://10.0.0.8/ch1");  // named by its address
  EXPECT_EQ(cameras[2].url, "RTSPS://10.0.0.9/x");
  ASSERT_EQ(problems.size(), 5u);
  for (size_t i = 0; i < problems.size(); ++i) {
    EXPECT_EQ(problems[i].line, static_cast<int>(i) + 7);
    EXPECT_EQ(problems[i].text.find("hunter2"), std::string::npos) << problems[i].text;
    EXPECT_LT(problems[i].text.size(), 200u);  // a garbage line is quoted short
  }
}

TEST(CameraList, UnreadableFilesAreAClearErrorAndBookmarksAreMasked) {
  const auto dir = std::filesystem::temp_directory_path() / ("kx_site_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<CameraEntry> cameras;
  std::vector<ListProblem> problems;
  std::string error;
  EXPECT_FALSE(LoadCameraList((dir / "missing.txt").string(), cameras, problems, error));
  EXPECT_NE(error.find("no such file"), std::string::npos);
  EXPECT_FALSE(LoadBookmarkCameras(dir.string(), cameras, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos);
  std::ofstream(dir / "broken.xml") << "<Bookmark><Item name=\"a\"";
  EXPECT_FALSE(LoadBookmarkCameras((dir / "broken.xml").string(), cameras, error));
  EXPECT_NE(error.find("not a bookmark file"), std::string::npos);
  EXPECT_TRUE(cameras.empty());

  // A bookmark named by its own address (as "Add to bookmark" presets it) shows it masked.
  std::ofstream(dir / "Bookmark.xml") << BookmarkXml({{u"rtsp://admin:pw@10.1.1.1/a", u"rtsp://admin:pw@10.1.1.1/a"},
                                                    {u"Door", u" rtsp://10.1.1.2/b "}});
  ASSERT_TRUE(LoadBookmarkCameras((dir / "Bookmark.xml").string(), cameras, error)) << error;
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[0].name, "rtsp://admin:***@10.1.1.1/a");
  EXPECT_EQ(cameras[0].url, "rtsp://admin:pw@10.1.1.1/a");
  EXPECT_EQ(cameras[1].name, "Door");
  EXPECT_EQ(cameras[1].url, "rtsp://10.1.1.2/b");
  std::filesystem::remove_all(dir);
}

TEST(SiteReport, Base64AndEscapingOfWhatCamerasSay) {
  EXPECT_EQ(Base64({}), "");
  EXPECT_EQ(Base64({'f'}), "Zg==");
  EXPECT_EQ(Base64({'f', 'o'}), "Zm8=");
  EXPECT_EQ(Base64({'f', 'o', 'o', 0xff, 0xfe}), "Zm9v//4=");
  EXPECT_EQ(EscapeHtml("<a href=\"x\">R&D's</a>"), "&lt;a href=&quot;x&quot;&gt;R&amp;D&#39;s&lt;/a&gt;");

  // The site check's page (its escaping and pictures are checked on a real run) counts the cards
  // and fetches nothing.
  ReportCard bad;
  bad.tone = CardTone::Fault;
  const std::string html = SiteReportHtml("site", "now", {ReportCard{}, bad});
  EXPECT_NE(html.find("2 cameras: 1 ok, 0 warning, 1 fault"), std::string::npos);
  EXPECT_EQ(html.find("http"), std::string::npos);
}

uint32_t BigEndian(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t{d[at]} << 24 | uint32_t{d[at + 1]} << 16 | uint32_t{d[at + 2]} << 8 | d[at + 3];
}

TEST(SiteReport, SnapshotKeepsItsShapeAndSpectrumPeaksAtItsTone) {
  // A 333x187 BGRA picture, left half red, right half blue.
  const int w = 333, h = 187;
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = x < w / 2 ? 0 : 255, p[1] = 0, p[2] = x < w / 2 ? 255 : 0, p[3] = 255;
    }
  const RgbImage small = ScaledSnapshot(bgra.data(), w, h, w * 4, 120);
  ASSERT_EQ(small.width, 120);
  EXPECT_EQ(small.height, 67);  // 187 * 120 / 333, rounded
  EXPECT_GT(small.pixels[0], 200);                       // red on the left
  EXPECT_GT(small.pixels[(119) * 3 + 2], 200);           // blue on the right
  EXPECT_LT(small.pixels[(119) * 3 + 0], 50);

  const std::vector<uint8_t> png = EncodePng(small);
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(BigEndian(png, 16), 120u);
  EXPECT_EQ(BigEndian(png, 20), 67u);
  EXPECT_TRUE(EncodePng(RgbImage{}).empty());

  // A 437 Hz tone in a 2048-bin spectrum of 11.72 Hz bins: the tallest column sits at 437 Hz.
  const double binHz = 48000.0 / 4096;
  std::vector<double> power(2048, 1e-9);
  power[static_cast<size_t>(std::lround(437 / binHz))] = 1.0;
  const int width = 400, height = 100;
  const RgbImage s = DrawSpectrum(power, binHz, width, height);
  int best = -1, tallest = 0;
  for (int x = 0; x < width; ++x) {
    int bar = 0;
    for (int y = 0; y < height; ++y)
      if (s.pixels[(static_cast<size_t>(y) * width + x) * 3 + 1] == 200) ++bar;
    if (bar > tallest) tallest = bar, best = x;
  }
  const double lo = std::log10(20.0), hi = std::log10(binHz * 2047);
  const double shownHz = std::pow(10.0, lo + (hi - lo) * (best + 0.5) / width);
  EXPECT_EQ(tallest, height);
  EXPECT_NEAR(shownHz, 437, 437 * 0.03);
}

TEST(WatchFigures, RetriesBackOffToEveryThirtySecondsAndStartAgain) {
  CRetrySchedule retry;
  std::vector<double> waits;
  for (int i = 0; i < 8; ++i) waits.push_back(retry.Next());
  EXPECT_EQ(waits, (std::vector<double>{1, 2, 4, 8, 16, 30, 30, 30}));
  retry.Reset();
  EXPECT_EQ(retry.Next(), 1);
}

TEST(WatchFigures, MetricsPageInTheTextFormat) {
  CameraLive gate;
  gate.up = true;
  gate.peakDbfs = -6.02;
  gate.momentaryLufs = -23.4;
  gate.clippedSamples = 17;
  gate.lastPictureAgeSeconds = 0.04;
  gate.avSyncOffsetMs = 120;
  CameraLive yard;  // down, nothing measured
  const std::string text = MetricsText({{"Gate", gate}, {"Yard \"east\"\\2\nnew", yard}});
  // Prometheus itself reads the page in the watch test (HELP and TYPE once, before the samples).
  EXPECT_NE(text.find("# TYPE kxtonescope_audio_clipped_samples_total counter\n"), std::string::npos);
  EXPECT_NE(text.find("kxtonescope_camera_up{camera=\"Gate\"} 1\n"), std::string::npos);
  EXPECT_NE(text.find("kxtonescope_audio_peak_dbfs{camera=\"Gate\"} -6.02\n"), std::string::npos);
  EXPECT_NE(text.find("kxtonescope_av_sync_offset_seconds{camera=\"Gate\"} 0.12\n"), std::string::npos);
  EXPECT_NE(text.find("kxtonescope_audio_clipped_samples_total{camera=\"Gate\"} 17\n"), std::string::npos);
  // A label with quotes, a backslash and a line end stays one line.
  const std::string yardLabel = "{camera=\"Yard \\\"east\\\"\\\\2\\nnew\"}";
  EXPECT_NE(text.find("kxtonescope_camera_up" + yardLabel + " 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("kxtonescope_audio_peak_dbfs" + yardLabel + " -Inf\n"), std::string::npos);
  // What was not measured is left out, not NaN.
  EXPECT_EQ(text.find("kxtonescope_audio_momentary_lufs" + yardLabel), std::string::npos);
  EXPECT_EQ(text.find("NaN"), std::string::npos);
}

}  // namespace
}  // namespace kx::probe
