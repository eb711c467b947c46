// kxSystem: the log, string/path/GUID helpers, audio format mapping and
// security attributes shared by kxToneScope and other KEXAR programs.
// Plain C++: wide strings are UTF-16 (std::u16string), narrow ones bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <functional>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#if defined(KXSYSTEM_BUILD)
#define KXSYSTEM_API __attribute__((visibility("default")))
#else
#define KXSYSTEM_API
#endif

// ---------------------------------------------------------------------------
// Windows-compatible records used across the interface.

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

#pragma pack(push, 1)
struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};

struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;
  union {
    uint16_t wValidBitsPerSample;
    uint16_t wSamplesPerBlock;
    uint16_t wReserved;
  } Samples;
  uint32_t dwChannelMask;
  GUID SubFormat;
};
#pragma pack(pop)

static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);

inline constexpr uint16_t WAVE_FORMAT_PCM = 0x0001;
inline constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 0x0003;
inline constexpr uint16_t WAVE_FORMAT_ALAW = 0x0006;
inline constexpr uint16_t WAVE_FORMAT_MULAW = 0x0007;
inline constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Equal only when all 16 bytes are.
KXSYSTEM_API bool kxIsEqualGUID(const GUID& a, const GUID& b);

// ---------------------------------------------------------------------------
// Audio format mapping. The numbers are FFmpeg's AVSampleFormat values; this
// library does not include FFmpeg.

enum AVSampleFormat_kx : int32_t {
  KX_SAMPLE_FMT_NONE = -1,
  KX_SAMPLE_FMT_U8 = 0,
  KX_SAMPLE_FMT_S16 = 1,
  KX_SAMPLE_FMT_S32 = 2,
  KX_SAMPLE_FMT_FLT = 3,
  KX_SAMPLE_FMT_DBL = 4,
};

// Strict mapping (not used by the program; part of the library's interface).
KXSYSTEM_API int32_t GetSampleFormat(const WAVEFORMATEX* format);
// Mapping used to set up the resampler's output sample format.
KXSYSTEM_API int32_t CA2SWR_format(const WAVEFORMATEX* format);
// Resampler output channel layout mask for a channel count, -1 when none.
KXSYSTEM_API int64_t CA2SWR_chlayout(int32_t channels);
// Meter position in percent for a level in dB.
KXSYSTEM_API float PPM2Percent(float level);

// ---------------------------------------------------------------------------
// Debugger output: written to standard error when KX_DEBUG_OUTPUT is set
// (to anything but "0").
KXSYSTEM_API void kxDebugOutputUtf8(std::string_view utf8);

// ---------------------------------------------------------------------------
// Strings, paths and GUIDs.

KXSYSTEM_API std::string ConvertUnicodeToUTF8(const std::u16string& text);
KXSYSTEM_API std::u16string ConvertUTF8ToUnicode(const std::string& text);
KXSYSTEM_API std::u16string Guid2Str(GUID guid);
KXSYSTEM_API std::u16string Guid2Str_(GUID guid);
KXSYSTEM_API GUID Str2Guid(std::u16string text);
// Windows code-page numbers (65001, 1251, 1252, 866, 20866, 28591, ...).
KXSYSTEM_API std::u16string kxA2W(std::string text, uint32_t codePage);
KXSYSTEM_API std::string kxW2A(std::u16string text, uint32_t codePage);
// Appends "/" unless the path is empty or already ends with one; at most 259 units.
KXSYSTEM_API std::u16string kxNormalizePath(std::u16string path);
// The folder part of a file path, with its trailing separator.
KXSYSTEM_API std::u16string kxExtractFilePath(const char16_t* path);
KXSYSTEM_API bool kxCheckVidPid(std::u16string devicePath, uint16_t vendorId, uint16_t productId);
// The text with the password of every address in it ("scheme://user:password@host")
// replaced by "***": what is printed, logged or shown of a camera address.
// Addresses without a password, and the rest of the text, are left as they are.
KXSYSTEM_API std::string kxMaskUrlPassword(std::string_view text);
KXSYSTEM_API std::u16string kxMaskUrlPassword(std::u16string_view text);

// ---------------------------------------------------------------------------
// Log.

enum kxLogEventType : uint32_t {
  kxLogEventInfo = 0,
  kxLogEventWarning = 1,
  kxLogEventError = 2,
  kxLogEventDebug = 3,
};

enum kxLogType : uint32_t {
  kxLogTypeNone = 0,
  kxLogTypeFile = 1,
};

// Local wall-clock time as a FILETIME value (100 ns units since 1601-01-01),
// with no time-zone conversion left to do: what log events are stamped with.
KXSYSTEM_API int64_t kxLocalFileTimeNow();

struct _KX_LOG_EVENT {
  int64_t time;  // FILETIME of the caller's local time
  kxLogEventType type;
  char16_t text[2048];  // NUL-terminated, at most 2047 units
};

// The log's unbounded FIFO of events; many producers, one consumer. Events
// are packed into large chunks that are recycled, so queuing one costs no
// allocation of its own once the log has warmed up.
class CKxLogQueue {
 public:
  using Visit = std::function<void(int64_t, kxLogEventType, std::u16string_view)>;
  CKxLogQueue() = default;
  ~CKxLogQueue();
  CKxLogQueue(const CKxLogQueue&) = delete;
  CKxLogQueue& operator=(const CKxLogQueue&) = delete;

  // `text` holds at most 2047 units.
  void Push(int64_t time, kxLogEventType type, std::u16string_view text);
  // Takes every queued event and hands each to `visit` in queue order,
  // outside the lock.
  void Drain(const Visit& visit);
  // The consumer's drain: takes nothing unless `consumer` is the one named
  // by SetConsumer, so a writer that was given up cannot take the events of
  // the next one. True when it was allowed to take.
  bool Drain(uint64_t consumer, const Visit& visit);
  void SetConsumer(uint64_t consumer);

 private:
  struct Chunk;
  Chunk* Take();
  void VisitAndRecycle(Chunk* list, const Visit& visit);
  std::mutex m_cs;
  Chunk* m_head = nullptr;  // filled chunks, oldest first
  Chunk* m_tail = nullptr;
  Chunk* m_free = nullptr;  // drained chunks kept for reuse
  size_t m_freeCount = 0;
  uint64_t m_consumer = 0;
};

// Writes events, one line each, into a dated UTF-8 file from a writer thread
// of its own; Log only copies the event into the queue. Control operations
// (CreateLogFile, Close, SetClock, destruction) belong to one thread; Log may
// be called from any thread.
//
// Close (and CreateLogFile, and the destructor) wait for the writer a little
// over half a second at most. A writer stuck in the file system (a stalled
// network folder, a FIFO nobody reads) is then left to finish by itself: it
// owns what it uses (shared with the log), takes no further events and ends
// when its call returns.
class KXSYSTEM_API CKxLog {
 public:
  CKxLog();
  virtual ~CKxLog();
  CKxLog(const CKxLog&) = delete;
  CKxLog& operator=(const CKxLog&) = delete;

  void CreateLogFile(std::u16string folder, std::u16string name);
  void Log(kxLogEventType type, int64_t time, std::u16string message);
  // printf-style: %s and %ls take const char16_t*, %hs const char*, %c a
  // char16_t; the numeric conversions are those of printf. A precision on a
  // string reads at most that many units (%hs: bytes), so the argument need
  // not be terminated. Messages that come out empty, malformed or longer
  // than 2047 units are not logged.
  void Log(kxLogEventType type, int64_t time, const char16_t* format, ...);
  void Log(const _KX_LOG_EVENT* event);
  // Moves every queued event to the list as records allocated with new; the
  // caller then owns and deletes them.
  void Get(std::list<_KX_LOG_EVENT*>& list);
  void ClearLogList();
  void Close();
  kxLogType GetLogType() const;

  // For tests: the clock the writer reads (FILETIME of local time). The
  // default is kxLocalFileTimeNow. Set before CreateLogFile.
  void SetClock(std::function<int64_t()> clock);

 private:
  struct Writer;  // one run of the writer thread, shared with it
  void StopWriter();
  static void LogThreadProc(const std::shared_ptr<Writer>& writer);

  std::u16string m_strFolder;  // ends with "/"
  std::u16string m_strName;
  std::thread m_hThread;
  uint32_t m_dwThreadId = 0;  // kernel id of the writer, 0 when none runs
  std::atomic<bool> m_bRun{false};  // events are taken
  std::shared_ptr<CKxLogQueue> m_queue;
  std::atomic<kxLogType> m_logType{kxLogTypeNone};
  std::function<int64_t()> m_clock;
  std::shared_ptr<Writer> m_writer;
  uint64_t m_nWriterRuns = 0;
};

// ---------------------------------------------------------------------------
// Security attributes: an access list and mode bits that let every user read
// and write what is created with them.

struct KX_SECURITY_DESCRIPTOR {
  uint32_t revision;  // 1 when built
  uint32_t mode;      // permission bits for files (rw for everyone)
  void* acl;          // the POSIX access list (acl_t), owned by the holder
};

struct SECURITY_ATTRIBUTES {
  uint32_t nLength;            // sizeof(SECURITY_ATTRIBUTES) when built, else 0
  void* lpSecurityDescriptor;  // KX_SECURITY_DESCRIPTOR*, null when not built
  int32_t bInheritHandle;      // always 0
};

class KXSYSTEM_API CSecurityAttributesRW {
 public:
  CSecurityAttributesRW();
  ~CSecurityAttributesRW();
  // Holders own their access list, so they are neither copied nor assigned.
  CSecurityAttributesRW(const CSecurityAttributesRW&) = delete;
  CSecurityAttributesRW& operator=(const CSecurityAttributesRW&) = delete;

  // Releases what is held, then builds everything anew; 1 on success, 0 on failure.
  int32_t Create();
  void Close();
  // Always the same address; all zero unless a Create succeeded.
  SECURITY_ATTRIBUTES* GetSecurityAttributes() { return &m_attributes; }

 private:
  int32_t CreateSecurityAttributes();
  void ReleaseSecurityAttributes();

  void* m_pAcl = nullptr;  // acl_t
  KX_SECURITY_DESCRIPTOR m_descriptor{};
  SECURITY_ATTRIBUTES m_attributes{};
};

// Creates a file (directory false) or a directory with the attributes, whatever
// the umask; an object that already exists is opened as it is. Null or unbuilt
// attributes create with the process defaults. Returns an open descriptor (the
// caller closes it): read-write for a file, read-only for a directory; -1 on failure.
KXSYSTEM_API int kxCreateWithAttributes(std::u16string path, bool directory,
                                        const SECURITY_ATTRIBUTES* attributes);
