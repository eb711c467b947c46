#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kxSystem.h"

namespace {

constexpr GUID kSample = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};

bool Same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
const GUID kNull{};

TEST(Guid, TextFormsOfAKnownGuid) {
  EXPECT_EQ(Guid2Str(kSample), u"bcde0395-e52f-467c-8e3d-c4579291692e");
  EXPECT_EQ(Guid2Str_(kSample), u"bcde0395_e52f_467c_8e3d_c4579291692e");
  // Every field keeps its leading zeros.
  const GUID small = {0x1, 0x2, 0x3, {0, 1, 2, 3, 4, 5, 6, 7}};
  EXPECT_EQ(Guid2Str(small), u"00000001-0002-0003-0001-020304050607");
}

TEST(Guid, ParsesBareAndBracedFormsInEitherCase) {
  EXPECT_TRUE(Same(Str2Guid(Guid2Str(kSample)), kSample));
  EXPECT_TRUE(Same(Str2Guid(u"{" + Guid2Str(kSample) + u"}"), kSample));
  EXPECT_TRUE(Same(Str2Guid(u"{BCDE0395-E52F-467C-8E3D-C4579291692E}"), kSample));
  const GUID high = {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  EXPECT_TRUE(Same(Str2Guid(Guid2Str(high)), high));
}

TEST(Guid, AnythingElseGivesTheNullGuid) {
  for (const std::u16string& bad : {std::u16string(), std::u16string(u"{}"), std::u16string(u"not a guid"),
                                    std::u16string(u"bcde0395_e52f_467c_8e3d_c4579291692e"),  // underscores
                                    std::u16string(u"bcde0395-e52f-467c-8e3d-c4579291692"),   // one digit short
                                    std::u16string(u"bcde0395-e52f-467c-8e3d-c4579291692e0"),
                                    std::u16string(u"{{bcde0395-e52f-467c-8e3d-c4579291692e}}"),
                                    std::u16string(u"{bcde0395-e52f-467c-8e3d-c4579291692e"),
                                    std::u16string(u"gcde0395-e52f-467c-8e3d-c4579291692e"),
                                    std::u16string(u"bcde0395-e52f-467c-8e3d-c457929169\u0662e"),
                                    std::u16string(36, u'\0'), std::u16string(10000, u'a')}) {
    EXPECT_TRUE(Same(Str2Guid(bad), kNull)) << ConvertUnicodeToUTF8(bad).substr(0, 60);
  }
}

// "Привет, мир" in the three Cyrillic pages.
const std::u16string kCyrillic = u"Привет, мир";
const std::string kCp1251("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0");
const std::string kCp866("\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0");
const std::string kKoi8r("\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2");

TEST(CodePages, CyrillicBothWays) {
  struct Case {
    uint32_t page;
    const std::string& bytes;
  } cases[] = {{1251, kCp1251}, {866, kCp866}, {20866, kKoi8r}};
  for (const Case& c : cases) {
    EXPECT_EQ(kxW2A(kCyrillic, c.page), c.bytes) << c.page;
    EXPECT_EQ(kxA2W(c.bytes, c.page), kCyrillic) << c.page;
  }
  EXPECT_EQ(kxW2A(kCyrillic, 65001), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80");
  EXPECT_EQ(kxA2W(kxW2A(kCyrillic, 65001), 65001), kCyrillic);
}

TEST(CodePages, WesternPages) {
  EXPECT_EQ(kxW2A(u"café €", 1252), "caf\xE9 \x80");
  EXPECT_EQ(kxA2W("caf\xE9 \x80", 1252), u"café €");
  EXPECT_EQ(kxA2W("\xE9\xFF", 28591), u"éÿ");
  EXPECT_EQ(kxW2A(u"éÿ", 28591), "\xE9\xFF");
}

TEST(CodePages, StopAtTheFirstNul) {
  EXPECT_EQ(kxA2W(std::string("ab\0cd", 5), 1251), u"ab");
  EXPECT_EQ(kxW2A(std::u16string(u"ab\0cd", 5), 866), "ab");
  EXPECT_EQ(kxA2W(std::string("\0x", 2), 65001), u"");
}

TEST(CodePages, BadInputIsReplacedNotFatal) {
  EXPECT_EQ(kxA2W("", 1251), u"");
  EXPECT_EQ(kxW2A(u"", 1251), "");
  // Unknown pages convert nothing.
  EXPECT_EQ(kxA2W("abc", 12345), u"");
  EXPECT_EQ(kxW2A(u"abc", 12345), "");
  // A character the page does not hold becomes "?"; so does an unpaired surrogate.
  EXPECT_EQ(kxW2A(u"a€b", 866), "a?b");
  EXPECT_EQ(kxW2A(std::u16string(u"a") + char16_t(0xD800) + u"b", 1251), "a?b");
  EXPECT_EQ(kxW2A(std::u16string(u"a") + char16_t(0xDC00), 1252), "a?");
  EXPECT_EQ(kxW2A(std::u16string(u"x") + char16_t(0xDC00), 65001), "x\xEF\xBF\xBD");
  // A byte the page leaves undefined (0x98 in 1251) and broken UTF-8 become U+FFFD.
  EXPECT_EQ(kxA2W("a\x98z", 1251), u"a\uFFFDz");
  EXPECT_EQ(kxA2W("a\xC3", 65001), u"a\uFFFD");
  EXPECT_EQ(kxA2W("\xFF\xFE", 65001), u"\uFFFD\uFFFD");
  const std::string big(100000, '\xE9');
  EXPECT_EQ(kxA2W(big, 1252), std::u16string(100000, u'é'));
}

TEST(Utf8, EmptyAndRoundTrip) {
  EXPECT_EQ(ConvertUTF8ToUnicode(""), u"");
  EXPECT_EQ(ConvertUnicodeToUTF8(u""), "");
  const std::u16string mixed = u"A ж € \U0001F600";
  EXPECT_EQ(ConvertUTF8ToUnicode(ConvertUnicodeToUTF8(mixed)), mixed);
}

TEST(NormalizePath, AppendsOneSlash) {
  EXPECT_EQ(kxNormalizePath(u"/var/log/kx"), u"/var/log/kx/");
  EXPECT_EQ(kxNormalizePath(u"/var/log/kx/"), u"/var/log/kx/");
  EXPECT_EQ(kxNormalizePath(u""), u"");
  EXPECT_EQ(kxNormalizePath(u"/"), u"/");
  EXPECT_EQ(kxNormalizePath(u"rel"), u"rel/");
}

TEST(NormalizePath, LongPathsAreCutTo258ThenGetTheSlash) {
  const std::u16string longPath = u"/" + std::u16string(9999, u'd');
  const std::u16string r = kxNormalizePath(longPath);
  ASSERT_EQ(r.size(), 259u);
  EXPECT_EQ(r.substr(0, 258), longPath.substr(0, 258));
  EXPECT_EQ(r.back(), u'/');
  // 258 units ending in a slash are kept as they are; 259 ending in one are cut.
  const std::u16string exact = std::u16string(257, u'x') + u"/";
  EXPECT_EQ(kxNormalizePath(exact), exact);
  EXPECT_EQ(kxNormalizePath(std::u16string(258, u'x') + u"/"), std::u16string(258, u'x') + u"/");
  // Text after a NUL is not part of the path.
  EXPECT_EQ(kxNormalizePath(std::u16string(u"/a\0b", 4)), u"/a/");
}

TEST(ExtractFilePath, KeepsTheFolderWithItsSlash) {
  EXPECT_EQ(kxExtractFilePath(u"/a/b/file.txt"), u"/a/b/");
  EXPECT_EQ(kxExtractFilePath(u"file.txt"), u"");
  EXPECT_EQ(kxExtractFilePath(u"a/b"), u"a/");
  EXPECT_EQ(kxExtractFilePath(u"/a/b/"), u"/a/b/");
  EXPECT_EQ(kxExtractFilePath(u"/f"), u"/");
  EXPECT_EQ(kxExtractFilePath(u""), u"");
  EXPECT_EQ(kxExtractFilePath(nullptr), u"");
}

TEST(ExtractFilePath, PathsThatDoNotFitGiveNothing) {
  const std::u16string huge = u"/" + std::u16string(9999, u'p') + u"/f.txt";
  EXPECT_EQ(kxExtractFilePath(huge.c_str()), u"");
  const std::u16string p259 = u"/d/" + std::u16string(256, u'f');  // 259 units, name longer than 255
  EXPECT_EQ(kxExtractFilePath(p259.c_str()), u"");
  const std::u16string dir255 = u"/" + std::u16string(253, u'd') + u"/";  // 255 units of folder
  EXPECT_EQ(kxExtractFilePath((dir255 + u"f").c_str()), dir255);
  const std::u16string dir256 = u"/" + std::u16string(254, u'd') + u"/";
  EXPECT_EQ(kxExtractFilePath((dir256 + u"f").c_str()), u"");
}

TEST(CheckVidPid, TagsWithoutLeadingZeros) {
  const std::u16string path = u"\\\\?\\hid#vid_46d&pid_c52b&mi_00#7&1a2b3c4d&0&0000";
  EXPECT_TRUE(kxCheckVidPid(path, 0x046D, 0xC52B));
  EXPECT_FALSE(kxCheckVidPid(path, 0x046D, 0xC52C));
  EXPECT_FALSE(kxCheckVidPid(path, 0x046E, 0xC52B));
  // The usual four-digit spelling does not hold the tag VID_46D.
  EXPECT_FALSE(kxCheckVidPid(u"usb#vid_046d&pid_c52b", 0x046D, 0xC52B));
  EXPECT_TRUE(kxCheckVidPid(u"usb#vid_1234&pid_abcd", 0x1234, 0xABCD));
}

TEST(CheckVidPid, PositionAndPrefixRules) {
  // A path that begins with a tag fails; both tags are needed.
  EXPECT_FALSE(kxCheckVidPid(u"VID_1234&PID_5678", 0x1234, 0x5678));
  EXPECT_FALSE(kxCheckVidPid(u"PID_5678#VID_1234", 0x1234, 0x5678));
  EXPECT_FALSE(kxCheckVidPid(u"usb#vid_1234", 0x1234, 0x5678));
  EXPECT_FALSE(kxCheckVidPid(u"usb#pid_5678", 0x1234, 0x5678));
  // A shorter id is not found inside a longer one.
  EXPECT_FALSE(kxCheckVidPid(u"usb#vid_1234&pid_5678", 0x123, 0x5678));
  EXPECT_FALSE(kxCheckVidPid(u"usb#vid_1234&pid_5678", 0x1234, 0x567));
  EXPECT_TRUE(kxCheckVidPid(u"x\\VID_1234\\PID_5678", 0x1234, 0x5678));
  EXPECT_FALSE(kxCheckVidPid(u"", 0, 0));
  EXPECT_FALSE(kxCheckVidPid(std::u16string(10000, u'v'), 0x1, 0x1));
}

}  // namespace

namespace {

TEST(MaskUrlPassword, PasswordOfAnAddressIsReplaced) {
  EXPECT_EQ(kxMaskUrlPassword("rtsp://admin:secret@10.0.0.5:554/stream1"), "rtsp://admin:***@10.0.0.5:554/stream1");
  EXPECT_EQ(kxMaskUrlPassword("rtsp://kx:p%40ss%3Aw0rd@127.0.0.1:8554/a"), "rtsp://kx:***@127.0.0.1:8554/a");
  // A raw '@' or ':' in the password: the user part ends at the last '@' before the path.
  EXPECT_EQ(kxMaskUrlPassword("rtsp://kx:p@ss:w@host/x@y"), "rtsp://kx:***@host/x@y");
  // No path at all, and a query right after the host.
  EXPECT_EQ(kxMaskUrlPassword("rtsp://u:pw@host"), "rtsp://u:***@host");
  EXPECT_EQ(kxMaskUrlPassword("rtsp://u:pw@host?channel=1"), "rtsp://u:***@host?channel=1");
  // Wide strings, with text outside ASCII in the password and around the address.
  EXPECT_EQ(kxMaskUrlPassword(u"Камера rtsp://оператор:пароль@камера.local/a - kxToneScope"),
            u"Камера rtsp://оператор:***@камера.local/a - kxToneScope");
}

TEST(MaskUrlPassword, EveryAddressInsideALineIsMasked) {
  EXPECT_EQ(kxMaskUrlPassword("URL: rtsp://a:1@h1/x, then \"rtsp://b:2@h2:554\" and rtsp://h3/c:d@e"),
            "URL: rtsp://a:***@h1/x, then \"rtsp://b:***@h2:554\" and rtsp://h3/c:d@e");
  EXPECT_EQ(kxMaskUrlPassword("rtsp://a:1@h1\nrtsp://b:2@h2"), "rtsp://a:***@h1\nrtsp://b:***@h2");
}

TEST(MaskUrlPassword, AddressesWithoutPasswordStayAsTheyAre) {
  for (const std::string text : {"rtsp://127.0.0.1:8554/a", "rtsp://user@host/a", "rtsp://user:@host/a",
                                 "rtsp://host/p?a=b:c@d", "rtsp://host#u:p@x", "no address here: a:b@c", "://",
                                 "rtsp://", "rtsp://@", "rtsp://:@", ""})
    EXPECT_EQ(kxMaskUrlPassword(text), text);
  // An empty user name with a password still hides the password.
  EXPECT_EQ(kxMaskUrlPassword("rtsp://:pw@host/"), "rtsp://:***@host/");
}

}  // namespace
