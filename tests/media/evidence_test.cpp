// The kept sound's ring, WAV files read back field by field, and file names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "media/evidence_file.h"
#include "media/sound_ring.h"

namespace kx {
namespace {

// Frame i of a stereo ramp: left i, right -i - 0.5 (every value different).
std::vector<float> Ramp(size_t first, size_t frames) {
  std::vector<float> v;
  for (size_t i = first; i < first + frames; ++i) {
    v.push_back(static_cast<float>(i));
    v.push_back(-static_cast<float>(i) - 0.5f);
  }
  return v;
}

TEST(SoundRing, KeepsTheNewestFramesInOrderAcrossWrapArounds) {
  // Pushes of odd sizes, some longer than the ring, totalled after each.
  struct Case {
    size_t capacity;
    std::vector<size_t> pushes;
  };
  for (const Case& c : {Case{7, {3, 3, 3}}, Case{7, {7, 1}}, Case{7, {20}}, Case{5, {2, 11, 1, 4}},
                        Case{4801, {480, 1023, 4801, 3, 2999}}}) {
    CSoundRing ring(c.capacity, 2, 48000);
    size_t total = 0;
    for (size_t n : c.pushes) {
      ring.Push(Ramp(total, n).data(), n);
      total += n;
      const size_t held = std::min(total, c.capacity);
      ASSERT_EQ(ring.Frames(), held) << c.capacity << " after " << total;
      EXPECT_EQ(ring.Snapshot(), Ramp(total - held, held)) << c.capacity << " after " << total;
    }
    ring.Clear();
    EXPECT_TRUE(ring.Snapshot().empty());
    ring.Push(Ramp(100, 3).data(), 3);
    EXPECT_EQ(ring.Snapshot(), Ramp(100, 3)) << "a cleared ring starts over";
  }
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b.at(at + i);
  return v;
}

// The chunks of a RIFF WAVE file as a reader finds them: id -> (offset, size).
std::map<std::string, std::pair<size_t, uint32_t>> Chunks(const std::vector<uint8_t>& b) {
  std::map<std::string, std::pair<size_t, uint32_t>> chunks;
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(Le(b, 4, 4), b.size() - 8);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "WAVE");
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = Le(b, at + 4, 4);
    chunks[std::string(b.begin() + at, b.begin() + at + 4)] = {at + 8, size};
    at += 8 + size + (size & 1);
  }
  return chunks;
}

TEST(WavFile, HeaderAndSamplesReadBackAndWriteErrorsSayWhy) {
  // 437 Hz at 48 kHz, 3 channels and an odd frame count, with values beyond full scale.
  constexpr int kRate = 48000, kChannels = 3;
  constexpr size_t kFrames = 1001;
  std::vector<float> x(kFrames * kChannels);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 1.25f * std::sin(2 * M_PI * 437.0 * (i / kChannels) / kRate + (i % kChannels));
  for (WavSample sample : {WavSample::Float32, WavSample::Int16}) {
    const bool isFloat = sample == WavSample::Float32;
    const std::vector<uint8_t> b = WavFileBytes(x.data(), kFrames, kChannels, kRate, sample);
    auto chunks = Chunks(b);
    ASSERT_TRUE(chunks.count("fmt ") && chunks.count("data"));
    const size_t fmt = chunks["fmt "].first;
    EXPECT_EQ(Le(b, fmt, 2), isFloat ? 3u : 1u);
    EXPECT_EQ(Le(b, fmt + 2, 2), static_cast<uint32_t>(kChannels));
    EXPECT_EQ(Le(b, fmt + 4, 4), static_cast<uint32_t>(kRate));
    const uint32_t bytes = isFloat ? 4 : 2;
    EXPECT_EQ(Le(b, fmt + 8, 4), kRate * kChannels * bytes);
    EXPECT_EQ(Le(b, fmt + 12, 2), kChannels * bytes);
    EXPECT_EQ(Le(b, fmt + 14, 2), bytes * 8);
    const auto [data, size] = chunks["data"];
    ASSERT_EQ(size, kFrames * kChannels * bytes);
    for (size_t i = 0; i < x.size(); i += 97) {
      if (isFloat) {
        float v;
        std::memcpy(&v, &b[data + 4 * i], 4);
        EXPECT_EQ(v, x[i]) << i;
      } else {
        const auto v = static_cast<int16_t>(Le(b, data + 2 * i, 2));
        EXPECT_NEAR(v, std::clamp(x[i], -1.0f, 1.0f) * 32767, 0.51) << i;
      }
    }
  }
  std::string reason;  // a file that cannot be written says why
  EXPECT_FALSE(WriteFileBytes("/nonexistent-folder/x.wav", {1, 2, 3}, &reason));
  EXPECT_EQ(reason, std::strerror(ENOENT));
}

TEST(EvidenceFileName, CameraAndTimeWithoutPasswordOrPathCharacters) {
  const LocalTime t{2026, 3, 7, 9, 5, 4};
  struct Case {
    std::u16string camera, expected;
  };
  for (const Case& c : {
           Case{u"rtsp://admin:s3cret@10.1.2.3:554/Streaming/Channels/101",
                u"admin_10.1.2.3_554_Streaming_Channels_101 2026-03-07 09-05-04.wav"},
           Case{u"Gate camera (north)", u"Gate camera (north) 2026-03-07 09-05-04.wav"},
           Case{u"Ворота: въезд", u"Ворота_ въезд 2026-03-07 09-05-04.wav"},
           Case{u"../..//", u"camera 2026-03-07 09-05-04.wav"},
           Case{u"", u"camera 2026-03-07 09-05-04.wav"},
           Case{u"a\tb\nc*?|<>\"\\d", u"a_b_c_d 2026-03-07 09-05-04.wav"},
           Case{std::u16string(79, u'x') + u"\U0001F4F7", std::u16string(79, u'x') + u" 2026-03-07 09-05-04.wav"},
       })
    EXPECT_EQ(EvidenceFileName(c.camera, t, u"wav"), c.expected);
  // The password of an address used as a name never reaches the file name.
  const std::u16string name = EvidenceFileName(u"Yard rtsp://u:p4ss@cam/x", t, u"png");
  EXPECT_EQ(name.find(u"p4ss"), std::u16string::npos) << std::string(name.begin(), name.end());
}

}  // namespace
}  // namespace kx
