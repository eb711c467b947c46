// kxSystem's text helpers: GUIDs, code pages, paths, device ids and password masking.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kxSystem.h"

namespace {

TEST(Strings, GuidTextBothWays) {
  const GUID sample = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
  auto same = [](const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  EXPECT_EQ(Guid2Str(sample), u"bcde0395-e52f-467c-8e3d-c4579291692e");
  EXPECT_EQ(Guid2Str_(sample), u"bcde0395_e52f_467c_8e3d_c4579291692e");
  EXPECT_TRUE(same(Str2Guid(u"{BCDE0395-E52F-467C-8E3D-C4579291692E}"), sample));
  for (const char16_t* bad : {u"", u"bcde0395-e52f-467c-8e3d-c4579291692", u"gcde0395-e52f-467c-8e3d-c4579291692e"})
    EXPECT_TRUE(same(Str2Guid(bad), GUID{})) << ConvertUnicodeToUTF8(bad);
}

TEST(Strings, CodePagesBothWaysAndBadInputReplaced) {
  const std::u16string cyrillic = u"Привет, мир";
  const struct {
    uint32_t page;
    std::u16string text;
    std::string bytes;
  } cases[] = {{1251, cyrillic, "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0"},
               {866, cyrillic, "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0"},
               {20866, cyrillic, "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2"},
               {65001, cyrillic, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80"},
               {1252, u"café €", "caf\xE9 \x80"},
               {28591, u"éÿ", "\xE9\xFF"}};
  for (const auto& c : cases) {
    EXPECT_EQ(kxW2A(c.text, c.page), c.bytes) << c.page;
    EXPECT_EQ(kxA2W(c.bytes, c.page), c.text) << c.page;
  }
  // Both stop at the first NUL; unknown pages convert nothing.
  EXPECT_EQ(kxA2W(std::string("ab\0cd", 5), 1251), u"ab");
  EXPECT_EQ(kxW2A(u"abc", 12345), "");
  // What a page cannot hold, unpaired surrogates included, becomes "?" one way, U+FFFD the other.
  EXPECT_EQ(kxW2A(u"a€b", 866), "a?b");
  EXPECT_EQ(kxW2A(std::u16string(u"a") + char16_t(0xD800) + u"b", 1251), "a?b");
  EXPECT_EQ(kxW2A(std::u16string(u"x") + char16_t(0xDC00), 65001), "x\xEF\xBF\xBD");
  EXPECT_EQ(kxA2W("a\x98z", 1251), u"a\uFFFDz");
  EXPECT_EQ(kxA2W("a\xC3", 65001), u"a\uFFFD");
  const std::u16string mixed = u"A ж € \U0001F600";
  EXPECT_EQ(ConvertUTF8ToUnicode(ConvertUnicodeToUTF8(mixed)), mixed);
}

TEST(Paths, NormalizeAppendsOneSlashAndCutsTo258) {
  const std::u16string longPath = u"/" + std::u16string(9999, u'd');
  const std::u16string x258 = std::u16string(258, u'x') + u"/";
  for (const auto& [in, out] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"/var/log/kx", u"/var/log/kx/"}, {u"/var/log/kx/", u"/var/log/kx/"}, {u"", u""}, {u"/", u"/"},
           {u"rel", u"rel/"}, {longPath, longPath.substr(0, 258) + u"/"},
           {std::u16string(257, u'x') + u"/", std::u16string(257, u'x') + u"/"}, {x258, x258},
           {std::u16string(u"/a\0b", 4), u"/a/"}})  // text after a NUL is not part of the path
    EXPECT_EQ(kxNormalizePath(in), out) << ConvertUnicodeToUTF8(in).substr(0, 40);
}

TEST(Paths, ExtractFilePathKeepsTheFolderOrGivesNothingWhenItDoesNotFit) {
  const std::u16string dir255 = u"/" + std::u16string(253, u'd') + u"/";  // 255 units of folder
  const std::u16string dir256 = u"/" + std::u16string(254, u'd') + u"/";
  for (const auto& [in, out] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"/a/b/file.txt", u"/a/b/"}, {u"file.txt", u""}, {u"/d/" + std::u16string(256, u'f'), u""},
           {dir255 + u"f", dir255}, {dir256 + u"f", u""}})
    EXPECT_EQ(kxExtractFilePath(in.c_str()), out) << ConvertUnicodeToUTF8(in).substr(0, 40);
  EXPECT_EQ(kxExtractFilePath(nullptr), u"");
}

// Tags are found without leading zeros, after the start, and not inside a longer id.
TEST(Strings, CheckVidPidFindsTagsWithoutLeadingZerosAfterTheStart) {
  for (const auto& [path, vid, pid, found] : std::vector<std::tuple<std::u16string, uint16_t, uint16_t, bool>>{
           {u"\\\\?\\hid#vid_46d&pid_c52b&mi_00#7&1a2b3c4d&0&0000", 0x046D, 0xC52B, true},
           {u"usb#vid_046d&pid_c52b", 0x046D, 0xC52B, false},
           {u"x\\VID_1234\\PID_5678", 0x1234, 0x5678, true},
           {u"VID_1234&PID_5678", 0x1234, 0x5678, false},
           {u"usb#vid_1234&pid_5678", 0x123, 0x5678, false}})
    EXPECT_EQ(kxCheckVidPid(path, vid, pid), found) << ConvertUnicodeToUTF8(path);
}

TEST(Strings, MaskUrlPasswordHidesEveryPasswordAndNothingElse) {
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"rtsp://admin:secret@10.0.0.5:554/stream1", "rtsp://admin:***@10.0.0.5:554/stream1"},
           {"rtsp://kx:p%40ss%3Aw0rd@127.0.0.1:8554/a", "rtsp://kx:***@127.0.0.1:8554/a"},
           // A raw '@' or ':' in the password: the user part ends at the last '@' before the path.
           {"rtsp://kx:p@ss:w@host/x@y", "rtsp://kx:***@host/x@y"},
           {"rtsp://u:pw@host", "rtsp://u:***@host"},
           {"rtsp://u:pw@host?channel=1", "rtsp://u:***@host?channel=1"},
           {"rtsp://:pw@host/", "rtsp://:***@host/"},
           {"URL: rtsp://a:1@h1/x, then \"rtsp://b:2@h2:554\" and rtsp://h3/c:d@e",
            "URL: rtsp://a:***@h1/x, then \"rtsp://b:***@h2:554\" and rtsp://h3/c:d@e"},
           {"rtsp://a:1@h1\nrtsp://b:2@h2", "rtsp://a:***@h1\nrtsp://b:***@h2"}})
    EXPECT_EQ(kxMaskUrlPassword(in), out);
  for (const std::string text : {"rtsp://127.0.0.1:8554/a", "rtsp://user@host/a", "rtsp://user:@host/a",
                                 "rtsp://host/p?a=b:c@d", "rtsp://host#u:p@x", "no address here: a:b@c", "://",
                                 "rtsp://", "rtsp://@", "rtsp://:@", ""})
    EXPECT_EQ(kxMaskUrlPassword(text), text);
  // Wide strings, with text outside ASCII in the password and around the address.
  EXPECT_EQ(kxMaskUrlPassword(u"Камера rtsp://оператор:пароль@камера.local/a - kxToneScope"),
            u"Камера rtsp://оператор:***@камера.local/a - kxToneScope");
}

}  // namespace
