// The main frame as a user meets it, in this process: a real window on the
// test X server, the real PulseAudio daemon with its null sinks, the real
// RTSP camera. Commands go in by their ids, as the ribbon sends them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <regex>
#include <thread>

#include "app/child_view.h"
#include "app/ribbon_table.h"
#include "common/app_log.h"
#include "dialogs/bookmark_dlg.h"
#include "dialogs/camera_info_bar.h"
#include "dialogs/measure_panel.h"
#include "keep_trying.h"
#include "view/draw_view.h"
#include "program_fixture.h"
#include "session_test_access.h"

namespace kx {
namespace {

using namespace std::chrono_literals;
using namespace ribbon;

auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::ProgramEnvironment);

using test::WaitFor;

std::string Pactl(const std::string& args) { return test::RunWithServer(test::PeerServer(), "pactl " + args); }

// The sink our one sink input plays on, and its volume in percent (-1: none).
struct SinkInput {
  std::string index, sink;
  int percent = -1;
};
SinkInput OurSinkInput() {
  SinkInput in;
  const std::string list = Pactl("list sink-inputs");
  std::smatch m;
  if (std::regex_search(list, m, std::regex("Sink Input #(\\d+)"))) in.index = m[1];
  if (std::regex_search(list, m, std::regex("\\n\\s*Sink: (\\d+)"))) {
    const std::string sinks = Pactl("list short sinks");
    std::smatch n;
    if (std::regex_search(sinks, n, std::regex("(^|\\n)" + std::string(m[1]) + "\\t(\\S+)"))) in.sink = n[2];
  }
  if (std::regex_search(list, m, std::regex("Volume: [^\\n]*?(\\d+)%"))) in.percent = std::stoi(m[1]);
  return in;
}

// A port that takes connections and never answers: the kernel completes
// them into the backlog and nobody reads, as a camera hung in its RTSP server.
class SilentPort {
 public:
  SilentPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~SilentPort() {
    if (fd_ >= 0) close(fd_);
  }
  int Port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// A camera of the test's own (video and a 437 Hz tone) that it can kill and
// start again on the same port.
class OwnCamera {
 public:
  ~OwnCamera() { Kill(); }
  // On `port` (0: any free one); returns the port it serves on, 0 on failure.
  int Start(int port) {
    process_.start("python3", {qEnvironmentVariable("KX_SOURCE_DIR") + "/tools/demo-camera/rtsp_camera.py", "--port",
                               QString::number(port), "--mount",
                               "/x=videotestsrc is-live=true ! video/x-raw,width=322,height=182,framerate=25/1 ! "
                               "videoconvert ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=25 ! "
                               "video/x-h264,profile=baseline ! rtph264pay name=pay0 pt=96 config-interval=1 "
                               "audiotestsrc is-live=true wave=sine freq=437 volume=0.25 ! "
                               "audio/x-raw,rate=48000,channels=2 ! audioconvert ! avenc_aac ! rtpmp4gpay name=pay1 pt=97"});
    QByteArray out;
    while (process_.waitForReadyRead(30000)) {
      out += process_.readAllStandardOutput();
      const QRegularExpressionMatch m = QRegularExpression("PORT (\\d+)").match(QString::fromLatin1(out));
      if (m.hasMatch()) return m.captured(1).toInt();
    }
    return 0;
  }
  void Kill() {
    process_.terminate();
    process_.waitForFinished();
  }

 private:
  QProcess process_;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class FrameTest : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (!Ready()) return;
    Pactl("set-default-sink kx_float");
    Store("UpdateUrl", "");  // no update check to the real site
    // Message boxes are answered as a user would, and remembered.
    boxCloser_ = std::make_unique<QTimer>();
    QObject::connect(boxCloser_.get(), &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          boxes_.push_back(box->text());
          box->accept();
        }
    });
    boxCloser_->start(100);
  }

  // Starts the program as `kxToneScopePreview /U:<camera><mount>` and waits for its window.
  void Start(const char* mount = "/av") {
    StartProgram(mount);
    ASSERT_TRUE(WaitFor([&] { return Main()->isVisible(); }));
  }
  CDrawView* View() const { return Main()->View(); }
  QAction* Action(uint32_t id) const { return Main()->Ribbon()->Action(static_cast<int>(id)); }
  void Command(uint32_t id) {
    Main()->OnRibbonCommand(static_cast<int>(id));
    Main()->Ribbon()->UpdateState();
  }
  bool Enabled(uint32_t id) {
    Main()->Ribbon()->UpdateState();
    return Action(id)->isEnabled();
  }
  bool Checked(uint32_t id) {
    Main()->Ribbon()->UpdateState();
    return Action(id)->isChecked();
  }
  void StartPreview() {
    Command(ID_PREVIEW_START);
    ASSERT_TRUE(WaitFor([&] { return Main()->InfoBar()->AudioText().startsWith("Codec: [AAC"); }))
        << Main()->InfoBar()->AudioText().toStdString();
  }
  ui::RibbonComboBox* DeviceBox() const { return Main()->Ribbon()->Find<ui::RibbonComboBox>(ID_DEVICE); }
  int BoxIndexOf(const QString& description) const {
    for (int i = 0; i < DeviceBox()->Count(); ++i)
      if (DeviceBox()->ItemText(i).endsWith(description)) return i;
    return -1;
  }
  static int32_t StoredInt(const char* name, int32_t def = -12345) {
    return CRegistryManager().GetProfileIntW(kSettingsSection, name, def);
  }

  // Runs "Add to bookmark" and takes the dialog's preset texts with OK.
  std::pair<QString, QString> AddBookmark() {
    std::pair<QString, QString> shown;
    QTimer::singleShot(0, [&] {
      if (auto* dlg = qobject_cast<CBookmarkItemDlg*>(QApplication::activeModalWidget())) {
        shown = {dlg->Item<QLineEdit>(CBookmarkItemDlg::IDC_NAME)->text(),
                 dlg->Item<QLineEdit>(CBookmarkItemDlg::IDC_URL)->text()};
        dlg->accept();
      }
    });
    Command(ID_ADD_BOOKMARK);
    return shown;
  }
  static QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  std::unique_ptr<QTimer> boxCloser_;
  QStringList boxes_;
};

TEST_F(FrameTest, StartShowsPictureToneAndBothCodecLinesStopResetsThem) {
  Start();
  EXPECT_EQ(Main()->windowTitle(), camera_ + "/av");
  EXPECT_EQ(Main()->InfoBar()->VideoText(), "Information is not available");
  EXPECT_TRUE(Enabled(ID_PREVIEW_START));
  EXPECT_FALSE(Enabled(ID_PREVIEW_STOP));

  test::MonitorRecording rec(test::PeerServer(), "kx_float.monitor", 48000);
  StartPreview();
  EXPECT_TRUE(Main()->InfoBar()->VideoText().contains("Video size WxH: [1280x720]"))
      << Main()->InfoBar()->VideoText().toStdString();
  EXPECT_FALSE(Enabled(ID_PREVIEW_START));
  EXPECT_TRUE(Enabled(ID_PREVIEW_STOP));
  // The picture arrives in the window: the test card's colour bars.
  ASSERT_TRUE(WaitFor([&] {
    const QImage f = View()->LastFrame();
    if (f.isNull()) return false;
    const QRgb c = f.pixel(f.width() / 20, f.height() / 4);
    return qRed(c) > 120 && qGreen(c) > 120 && qBlue(c) > 120;  // the light grey bar, under the widgets
  }));
  ASSERT_TRUE(WaitFor([&] { return View()->Session().Stats().audioChunksWritten.load() > 150; }));
  std::this_thread::sleep_for(1500ms);
  const test::ToneStats tone = test::AnalyseTone(rec.Stop(), 48000);
  EXPECT_NEAR(tone.frequency, 1000.0, 5.0);
  EXPECT_GT(tone.seconds, 0.5);

  Command(ID_PREVIEW_STOP);
  ASSERT_TRUE(WaitFor([&] { return Main()->InfoBar()->AudioText() == "Information is not available"; }));
  EXPECT_EQ(Main()->InfoBar()->VideoText(), "Information is not available");
  EXPECT_TRUE(Enabled(ID_PREVIEW_START));
  EXPECT_FALSE(Enabled(ID_PREVIEW_STOP));
  // Start again: the same camera comes back.
  StartPreview();
  EXPECT_TRUE(Enabled(ID_PREVIEW_STOP));
}

TEST_F(FrameTest, ChosenDeviceTakesTheToneAndIsStored) {
  Start();
  StartPreview();
  ASSERT_TRUE(WaitFor([] { return OurSinkInput().sink == "kx_float"; }));
  const int s16 = BoxIndexOf("kxS16Mono");
  ASSERT_GT(s16, 0) << "device box: " << DeviceBox()->Count() << " items";
  EXPECT_EQ(DeviceBox()->ItemText(0), "1 - Default");
  EXPECT_EQ(DeviceBox()->ItemText(s16), QString("%1 - kxS16Mono").arg(s16 + 1));
  DeviceBox()->SetSelectedItem(s16);
  test::MonitorRecording rec(test::PeerServer(), "kx_s16.monitor", 44100);
  Command(ID_DEVICE);
  ASSERT_TRUE(WaitFor([] { return OurSinkInput().sink == "kx_s16"; })) << OurSinkInput().sink;
  EXPECT_EQ(StoredInt("OutputID"), s16);
  EXPECT_EQ(app_->m_settings.OutputID.Get(), s16);
  const int64_t chunks = View()->Session().Stats().audioChunksWritten.load();
  ASSERT_TRUE(WaitFor([&] { return View()->Session().Stats().audioChunksWritten.load() > chunks + 150; }));
  const test::ToneStats tone = test::AnalyseTone(rec.Stop(), 44100);
  EXPECT_NEAR(tone.frequency, 1000.0, 5.0);
}

TEST_F(FrameTest, VolumeSliderSetsTheSessionAndTheMixerMovesTheSliderBack) {
  Start();
  StartPreview();
  ASSERT_TRUE(WaitFor([] { return OurSinkInput().percent == 50; })) << OurSinkInput().percent;
  auto* slider = Main()->Ribbon()->Find<ui::RibbonSlider>(ID_VOLUME);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->Pos(), 500);
  slider->SetPos(735);
  Command(ID_VOLUME);
  ASSERT_TRUE(WaitFor([] { return OurSinkInput().percent == 73 || OurSinkInput().percent == 74; }))
      << OurSinkInput().percent;
  // The slider's path stores the same text as the settings store's own.
  EXPECT_EQ(CRegistryManager().GetProfileStringW(kSettingsSection, "VolumeOutput", {}), "0.735");
  EXPECT_EQ(app_->m_fVolume, 0.735f);

  // Another program (the desktop mixer) changes the session volume.
  // The mixer's 37 % is the server's 24248/65536 = 0.36999...: the slider shows 370, not 369.
  Pactl("set-sink-input-volume " + OurSinkInput().index + " 37%");
  ASSERT_TRUE(WaitFor([&] { return slider->Pos() == 370; })) << slider->Pos();
  Pactl("set-sink-input-volume " + OurSinkInput().index + " 40%");
  ASSERT_TRUE(WaitFor([&] { return slider->Pos() == 400; })) << slider->Pos();
  EXPECT_NEAR(app_->m_fVolume, 0.4f, 0.002f);
  EXPECT_EQ(CRegistryManager().GetProfileStringW(kSettingsSection, "VolumeOutput", {}), "0.735")
      << "a change by another program is not stored";
}

TEST_F(FrameTest, NewDefaultDeviceRebuildsTheBoxAndReopensTheOutput) {
  Start();
  StartPreview();
  ASSERT_TRUE(WaitFor([] { return OurSinkInput().sink == "kx_float"; }));
  const int items = DeviceBox()->Count();
  DeviceBox()->SetSelectedItem(-1);  // the rebuild selects OutputID again
  Pactl("set-default-sink kx_s24");
  ASSERT_TRUE(WaitFor([] { return OurSinkInput().sink == "kx_s24"; })) << OurSinkInput().sink;
  ASSERT_TRUE(WaitFor([&] { return DeviceBox()->SelectedItem() == 0; }));
  EXPECT_EQ(DeviceBox()->Count(), items);
  Pactl("set-default-sink kx_float");
  ASSERT_TRUE(WaitFor([] { return OurSinkInput().sink == "kx_float"; }));
}

TEST_F(FrameTest, SettingCommandsChangeTheBlockAndTheStoreAtOnce) {
  Start();
  Command(ID_SHOW_AUDIO);
  EXPECT_EQ(app_->m_settings.ShowWidgets.Get(), 1);
  EXPECT_EQ(StoredInt("ShowWidgets"), 1);
  EXPECT_TRUE(Checked(ID_SHOW_AUDIO));
  EXPECT_FALSE(Checked(ID_SHOW_ALL));
  Command(ID_VIEW_MAX);
  EXPECT_EQ(app_->m_settings.SpectrumView.Get(), 8);
  EXPECT_EQ(StoredInt("SpectrumView"), 8);
  EXPECT_TRUE(Checked(ID_VIEW_MAX));
  EXPECT_FALSE(Checked(ID_VIEW_REAL_TIME));
  Command(ID_WAVE_LOG);
  EXPECT_EQ(StoredInt("ModeWave"), 0);
  Command(ID_SPECTRUM_BARS);
  EXPECT_EQ(StoredInt("ModeSpectrum"), 1);
  Command(ID_AUDIO_PREVIEW);
  EXPECT_EQ(app_->m_settings.Preview.Get(), 0);
  EXPECT_EQ(StoredInt("Preview"), 0);
  EXPECT_FALSE(Checked(ID_AUDIO_PREVIEW));

  auto* opacity = Main()->Ribbon()->Find<ui::RibbonPalette>(ID_OPACITY);
  ASSERT_NE(opacity, nullptr);
  EXPECT_EQ(opacity->SelectedData(), 50);
  opacity->PickItem(8);  // 20 %
  EXPECT_EQ(app_->m_settings.Opacity.Get(), 20);
  EXPECT_EQ(StoredInt("Opacity"), 20);

  auto* scale = Main()->Ribbon()->Find<ui::RibbonComboBox>(ID_WAVE_SCALE);
  ASSERT_EQ(scale->Count(), 9);
  EXPECT_EQ(scale->SelectedItem(), 0);
  scale->SetSelectedItem(4);
  Command(ID_WAVE_SCALE);
  EXPECT_EQ(StoredInt("WaveScale"), 24);
  auto* window = Main()->Ribbon()->Find<ui::RibbonComboBox>(ID_WINDOW_FUNC);
  EXPECT_EQ(window->SelectedItem(), 4);  // Blackman
  window->SetSelectedItem(9);
  Command(ID_WINDOW_FUNC);
  EXPECT_EQ(StoredInt("WindowFunc"), 9);
  auto* bound = Main()->Ribbon()->Find<ui::RibbonComboBox>(ID_SPECTRUM_BOUND);
  EXPECT_EQ(bound->ItemText(bound->SelectedItem()), "-80");
  bound->SetSelectedItem(18);
  Command(ID_SPECTRUM_BOUND);
  EXPECT_EQ(StoredInt("SpectrumBound"), 200);

  auto* axis = Main()->Ribbon()->Find<ui::RibbonColorButton>(ID_COLOR_AXIS);
  ASSERT_NE(axis, nullptr);
  EXPECT_EQ(axis->Color(), QColor(128, 128, 128));
  axis->PickColor(QColor(0x1F, 0x49, 0x7D));
  EXPECT_EQ(app_->m_settings.ColorAxis.Get(), RGB(0x1F, 0x49, 0x7D));
  COLORREF stored = 0;
  ASSERT_TRUE(CRegistryManager().GetProfileColor(kSettingsSection, "ColorAxis", &stored));
  EXPECT_EQ(stored, RGB(0x1F, 0x49, 0x7D));
}

TEST_F(FrameTest, StoredValuesOutsideTheListsShowFirstOrNone) {
  CRegistryManager reg;
  reg.WriteProfileInt(kSettingsSection, "WaveScale", 7);
  reg.WriteProfileInt(kSettingsSection, "Opacity", 55);
  reg.WriteProfileInt(kSettingsSection, "OutputID", 99);
  reg.WriteProfileDouble(kSettingsSection, "VolumeOutput", 0.251);
  Start();
  // The stored volume puts the slider back where the user left it.
  EXPECT_EQ(Main()->Ribbon()->Find<ui::RibbonSlider>(ID_VOLUME)->Pos(), 251);
  EXPECT_EQ(Main()->Ribbon()->Find<ui::RibbonComboBox>(ID_WAVE_SCALE)->SelectedItem(), 0);
  EXPECT_EQ(Main()->Ribbon()->Find<ui::RibbonPalette>(ID_OPACITY)->SelectedItem(), -1);
  EXPECT_EQ(app_->m_settings.WaveScale.Get(), 7);
  // OutputID past the end: no selection, the first device is opened, the value stays.
  EXPECT_EQ(DeviceBox()->SelectedItem(), -1);
  EXPECT_GT(DeviceBox()->Count(), 1);
  EXPECT_EQ(app_->m_settings.OutputID.Get(), 99);
  StartPreview();
  ASSERT_TRUE(WaitFor([] { return OurSinkInput().sink == "kx_float"; }));
}

TEST_F(FrameTest, NewCameraWhileStoppedOnlyStoresTheUrlAndMasksThePasswordInTitleAndBookmarkName) {
  Start();
  app_->m_urlPrompt = [](QWidget*, QString& url) {
    url = "rtsp://admin:s3cret@127.0.0.1:9/none";
    return true;
  };
  Command(ID_NEW_CAMERA);
  EXPECT_EQ(Main()->windowTitle(), "rtsp://admin:***@127.0.0.1:9/none");
  EXPECT_EQ(View()->Session().URL(), u"rtsp://admin:s3cret@127.0.0.1:9/none");
  EXPECT_EQ(Main()->m_strCameraUrl, "rtsp://admin:s3cret@127.0.0.1:9/none");
  EXPECT_FALSE(View()->Session().HasDecodeThread());
  EXPECT_FALSE(View()->Session().IsPlaying());
  // "Add to bookmark" presets the name masked, the address whole.
  const auto [name, url] = AddBookmark();
  EXPECT_EQ(name, "rtsp://admin:***@127.0.0.1:9/none");
  EXPECT_EQ(url, "rtsp://admin:s3cret@127.0.0.1:9/none");
  ASSERT_EQ(app_->m_bookmark.GetCount(), 1);
  EXPECT_EQ(app_->m_bookmark.GetItem(0).name, u"rtsp://admin:***@127.0.0.1:9/none");
  // Cancelled: nothing changes.
  app_->m_urlPrompt = [](QWidget*, QString&) { return false; };
  Command(ID_NEW_CAMERA);
  EXPECT_EQ(Main()->m_strCameraUrl, "rtsp://admin:s3cret@127.0.0.1:9/none");
}

// A Bookmark.xml that cannot be read is kept aside and the user told once;
// a save that fails is told, and the bookmark stays for a later save.
TEST_F(FrameTest, BookmarkFileProblemsAreToldAndNothingIsLost) {
  const QString folder = QDir::home().filePath("kx-bookmarks");
  const QString file = folder + "/Bookmark.xml";
  ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
  Store("FolderLog", folder);
  const QByteArray broken = "<?xml version=\"1.0\"?>\n<Bookmark><Item Name=\"Gate\" Url=\"rtsp://gate\"/>\n";
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(broken);
  }
  Start();
  ASSERT_TRUE(WaitFor([&] { return !boxes_.isEmpty(); }));
  EXPECT_EQ(boxes_, QStringList{"The bookmark file could not be read completely. It is kept as:\n" + file + ".unreadable"});
  EXPECT_EQ(FileBytes(file + ".unreadable"), broken);

  // The folder goes away under the program.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  boxes_.clear();
  AddBookmark();
  EXPECT_EQ(boxes_, QStringList{"The bookmarks cannot be saved to the file:\n" + file + "\n" +
                                QString::fromLocal8Bit(std::strerror(ENOENT)) +
                                "\nThe change is kept while the program runs."});
  EXPECT_EQ(app_->m_bookmark.GetCount(), 1);
  // Back again: the next save keeps both.
  ASSERT_TRUE(QDir().mkpath(folder));
  boxes_.clear();
  AddBookmark();
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("|").toStdString();
  CBookmark saved;
  saved.SetFolder(folder.toStdU16String());
  saved.Load();
  EXPECT_EQ(saved.GetCount(), 2);
}

TEST_F(FrameTest, NewCameraWhilePlayingSwitchesToTheNewStream) {
  Store("MeasurePanel", "1");
  Start();
  CMeasurePanel* panel = Main()->MeasurePanel();
  StartPreview();
  ASSERT_TRUE(WaitFor([&] { return panel->CurrentState() == CMeasurePanel::State::Figures; }));
  const QString next = camera_ + "/video";
  app_->m_urlPrompt = [&](QWidget*, QString& url) {
    url = next;
    return true;
  };
  Command(ID_NEW_CAMERA);
  EXPECT_EQ(Main()->windowTitle(), next);
  // A stream with video only: the audio line keeps "Information is not available".
  ASSERT_TRUE(WaitFor([&] { return Main()->InfoBar()->VideoText().contains("[320x240]"); }))
      << Main()->InfoBar()->VideoText().toStdString();
  EXPECT_EQ(Main()->InfoBar()->AudioText(), "Information is not available");
  ASSERT_TRUE(WaitFor([&] { return boxes_.contains("Audio is not present!"); })) << boxes_.join("|").toStdString();
  EXPECT_TRUE(View()->Session().IsPlaying());
  // The measurements started again with the new camera, which has no sound.
  ASSERT_TRUE(WaitFor([&] { return panel->CurrentState() == CMeasurePanel::State::NoAudio; }));
  EXPECT_EQ(panel->ValueText(CMeasurePanel::kIntegrated), QString::fromUtf8("\u2014"));
  EXPECT_EQ(panel->VerdictLines().at(0).text, "No audio in this stream");
  EXPECT_TRUE(Enabled(ID_PREVIEW_STOP));
}

// The camera opens on the decode thread: while a port that never answers
// holds the open, the window takes keys and paints the turning spinner, and
// Stop, New camera and closing the window cancel the open instead of waiting
// for its timeout. All by keyboard.
TEST_F(FrameTest, WindowWorksWhileACameraOpensAndStopNewCameraOrCloseCancelIt) {
  SilentPort silent;
  ASSERT_GT(silent.Port(), 0);
  Store("OpenTimeout", "60000");  // the watchdog never fires within this test
  Start();
  const QString url = QString("rtsp://127.0.0.1:%1/cam").arg(silent.Port());
  app_->m_urlPrompt = [&](QWidget*, QString& u) {
    u = url;
    return true;
  };
  Command(ID_NEW_CAMERA);
  CPreviewSession& session = View()->Session();
  PaintCounter painted;
  View()->installEventFilter(&painted);
  Main()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main()));
  const QRect middle(View()->width() / 2 - 64, View()->height() / 2 - 64, 128, 128);
  const auto opening = [&] { return CPreviewSessionTestAccess::Watchdog(session).bOpening.load(); };

  QTest::keyClick(Main(), Qt::Key_F5);  // Start
  ASSERT_TRUE(WaitFor(opening));
  EXPECT_TRUE(Enabled(ID_PREVIEW_STOP)) << "an open can be stopped";
  EXPECT_FALSE(Enabled(ID_PREVIEW_START));
  ASSERT_FALSE(Main()->Ribbon()->IsFolded());
  QTest::keyClick(Main(), Qt::Key_F1, Qt::ControlModifier);
  EXPECT_TRUE(Main()->Ribbon()->IsFolded());
  // Frames painted by the window while the open runs show the spinner turning.
  std::vector<QImage> spinner;
  ASSERT_TRUE(WaitFor([&] {
    const int before = painted.paints;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (painted.paints == before) return false;
    const QImage crop = View()->LastFrame().copy(middle);
    if (spinner.empty() || spinner.back() != crop) spinner.push_back(crop);
    return spinner.size() >= 3;
  }));
  EXPECT_TRUE(opening()) << "all of this happened during the open";

  QTest::keyClick(Main(), Qt::Key_F5, Qt::ShiftModifier);  // Stop
  EXPECT_FALSE(session.HasDecodeThread());
  EXPECT_TRUE(session.IsIdle());
  // Cancelled, not timed out: no failure counted, the watchdog's timer still
  // pending, no "Error rtsp url!" on its way.
  EXPECT_EQ(session.Stats().openStops.load(), 1);
  EXPECT_EQ(session.Stats().openFailures.load(), 0);
  EXPECT_EQ(CPreviewSessionTestAccess::Watchdog(session).bTimedOut.load(), 0);
  EXPECT_TRUE(Enabled(ID_PREVIEW_START));
  // The idle view has no spinner in the middle.
  const uint64_t frames = View()->FramesPresented();
  ASSERT_TRUE(WaitFor([&] { return View()->FramesPresented() > frames + 2; }));
  const QImage idle = View()->LastFrame().copy(middle);
  for (const QImage& shown : spinner) EXPECT_NE(shown, idle);

  // New camera during an open: the open is cancelled and the new camera plays.
  QTest::keyClick(Main(), Qt::Key_F5);
  ASSERT_TRUE(WaitFor(opening));
  QString next = camera_ + "/av";
  app_->m_urlPrompt = [&](QWidget*, QString& u) {
    u = next;
    return true;
  };
  QTest::keyClick(Main(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(session.Stats().openStops.load(), 2);
  ASSERT_TRUE(WaitFor([&] { return Main()->InfoBar()->AudioText().startsWith("Codec: [AAC"); }));

  // Back to the silent port while playing, and the window closed during that open.
  next = url;
  QTest::keyClick(Main(), Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor(opening));
  QTest::keyClick(Main(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(Main()->isVisible());
  EXPECT_TRUE(session.IsIdle());
  EXPECT_EQ(session.Stats().openStops.load(), 3);
  EXPECT_EQ(session.Stats().openFailures.load(), 0);
  EXPECT_EQ(CPreviewSessionTestAccess::Watchdog(session).bTimedOut.load(), 0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("|").toStdString();
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<QMessageBox*>(w) && w->isVisible()) << w->windowTitle().toStdString();
}

// Keep trying: a camera killed for 10 s plays again, picture and sound, at
// the first try after its return, and only the session's own reconnection
// shows a box. After it played a new drop waits 1 s again; Stop and closing
// the window end a wait at once and nothing is tried after them.
TEST_F(FrameTest, KeepTryingBringsBackADroppedCameraAndStopOrCloseEndTheWaits) {
  OwnCamera camera;
  const int port = camera.Start(0);
  ASSERT_GT(port, 0);
  Start();
  app_->m_urlPrompt = [&](QWidget*, QString& u) {
    u = QString("rtsp://127.0.0.1:%1/x").arg(port);
    return true;
  };
  Command(ID_NEW_CAMERA);
  EXPECT_TRUE(Checked(ID_RECONNECT_ONCE));
  Command(ID_RECONNECT_KEEP_TRYING);
  EXPECT_EQ(StoredInt("Reconnect"), 1);
  EXPECT_TRUE(Checked(ID_RECONNECT_KEEP_TRYING));
  EXPECT_FALSE(Checked(ID_RECONNECT_ONCE));
  CPreviewSession& session = View()->Session();
  CKeepTrying& keep = Main()->KeepTrying();
  const auto reconnecting = [&] { return Main()->InfoBar()->VideoText().startsWith("Reconnecting: attempt "); };
  const auto tries = [&] {
    return session.Stats().runs.load() + session.Stats().openFailures.load() + session.Stats().openStops.load();
  };

  std::mutex eventsMutex;
  QStringList events;  // the run's event lines in the log
  SetAppLogObserver([&](kxLogEventType, const std::u16string& line) {
    std::lock_guard<std::mutex> lock(eventsMutex);
    if (line.starts_with(u"Camera event")) events << QString::fromStdU16String(line);
  });
  const std::unique_ptr<void, void (*)(void*)> observing(&events, [](void*) { SetAppLogObserver(nullptr); });
  const auto eventLines = [&] {
    std::lock_guard<std::mutex> lock(eventsMutex);
    return events;
  };
  StartPreview();
  camera.Kill();
  ASSERT_TRUE(WaitFor(reconnecting));
  EXPECT_EQ(Main()->InfoBar()->VideoText(), "Reconnecting: attempt 1, next in 1 s");
  ASSERT_TRUE(WaitFor([&] { return Main()->InfoBar()->EventsText().startsWith("Drops: 1, longest "); }))
      << Main()->InfoBar()->EventsText().toStdString();
  EXPECT_EQ(eventLines().filter(QRegularExpression("^Camera event began: drop at [0-9.]+ s$")).size(), 1)
      << eventLines().join("|").toStdString();
  EXPECT_TRUE(keep.Waiting());
  EXPECT_TRUE(session.IsBusy()) << "the spinner turns through the wait";
  EXPECT_TRUE(Enabled(ID_PREVIEW_STOP));
  EXPECT_FALSE(Enabled(ID_PREVIEW_START));
  QDir().mkpath(QStringLiteral(KX_ARTIFACTS_DIR));
  EXPECT_TRUE(Main()->grab().save(KX_ARTIFACTS_DIR "/keep_trying" + qEnvironmentVariable("KX_SHOT_SUFFIX") + ".png"));

  // Away for 10 s, then back on the same port.
  QTest::qWait(10000);
  ASSERT_GE(keep.Attempt(), 3);
  test::MonitorRecording rec(test::PeerServer(), "kx_float.monitor", 48000);
  ASSERT_EQ(camera.Start(port), port);
  const int64_t failures = session.Stats().openFailures.load();
  const int64_t pictures = session.Stats().picturesConverted.load();
  const int64_t chunks = session.Stats().audioChunksWritten.load();
  ASSERT_TRUE(WaitFor([&] {
    return session.Stats().picturesConverted.load() > pictures + 25 && session.Stats().audioChunksWritten.load() > chunks + 150;
  }));
  EXPECT_EQ(session.Stats().openFailures.load(), failures) << "the first try after the return plays";
  EXPECT_TRUE(Main()->InfoBar()->AudioText().startsWith("Codec: [AAC"));
  EXPECT_FALSE(keep.Waiting());
  std::this_thread::sleep_for(1500ms);
  const test::ToneStats tone = test::AnalyseTone(rec.Stop(), 48000);
  EXPECT_NEAR(tone.frequency, 437.0, 5.0);
  EXPECT_GT(tone.seconds, 0.5);
  EXPECT_EQ(boxes_.count("Error rtsp url!"), 1) << boxes_.join("|").toStdString();
  // The drop is counted with its length and logged when it ends.
  const QRegularExpression dropped("^Drops: 1, longest (\\d+) s$");
  const auto counted = dropped.match(Main()->InfoBar()->EventsText());
  ASSERT_TRUE(counted.hasMatch()) << Main()->InfoBar()->EventsText().toStdString();
  EXPECT_GE(counted.captured(1).toInt(), 10);
  EXPECT_EQ(eventLines().filter(QRegularExpression("^Camera event: drop at [0-9.]+ s for [0-9.]+ s$")).size(), 1)
      << eventLines().join("|").toStdString();

  // Dropped again after it played: the waits start from 1 s. Stop ends the wait.
  camera.Kill();
  ASSERT_TRUE(WaitFor(reconnecting));
  EXPECT_EQ(Main()->InfoBar()->VideoText(), "Reconnecting: attempt 1, next in 1 s");
  Command(ID_PREVIEW_STOP);
  EXPECT_FALSE(keep.Waiting());
  EXPECT_EQ(keep.Attempt(), 0);
  EXPECT_TRUE(session.IsIdle());
  EXPECT_TRUE(Enabled(ID_PREVIEW_START));
  int64_t before = tries();
  QTest::qWait(2500);
  EXPECT_EQ(tries(), before) << "no try after Stop";
  EXPECT_EQ(Main()->InfoBar()->VideoText(), "Information is not available");
  EXPECT_TRUE(Main()->InfoBar()->EventsText().startsWith("Drops: 2, longest ")) << "the counts stay after Stop";
  EXPECT_EQ(eventLines().filter(QRegularExpression("^Camera event: drop at ")).size(), 2) << "Stop ends the drop";

  // Started by hand while the camera is away, and the window closed in the wait.
  Command(ID_PREVIEW_START);
  ASSERT_TRUE(WaitFor([&] { return keep.Waiting(); }));
  Command(ID_APP_EXIT);
  EXPECT_FALSE(Main()->isVisible());
  EXPECT_FALSE(keep.Waiting());
  EXPECT_TRUE(session.IsIdle());
  before = tries();
  QTest::qWait(2500);
  EXPECT_EQ(tries(), before) << "no try after the window closed";
}

// "Save sound" and "Save picture" by their keys: the camera's sound as
// decoded and the view as shown go into the user data folder under the
// camera's name and the time, and a message names each file.
TEST_F(FrameTest, SaveSoundAndPictureKeepEvidenceInTheDataFolder) {
  const QString folder = QDir::home().filePath("kx-evidence");
  ASSERT_TRUE(QDir(folder).removeRecursively());
  Store("FolderLog", folder);
  Start();
  EXPECT_EQ(Action(ID_SAVE_PICTURE)->toolTip(), "Save picture (Ctrl+S)");
  EXPECT_EQ(Action(ID_SAVE_SOUND)->toolTip(), "Save sound (Ctrl+Shift+S)");
  // Without a window manager nothing gives the window back its focus after a message.
  const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) {
    Main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main()));
    QTest::keyClick(Main(), k, modifiers);
  };
  const auto saveSound = [&] { key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier); };
  saveSound();
  EXPECT_EQ(boxes_, QStringList{"No sound has come from the camera since the last start: there is nothing to save."});

  StartPreview();
  ASSERT_TRUE(WaitFor([&] { return View()->KeptSound().Frames() >= 2 * 48000; }));
  const QString stem = QRegularExpression::escape(folder + "/" + camera_.mid(7).replace(':', '_') + "_av ") +
                       "\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d";
  boxes_.clear();
  saveSound();
  ASSERT_EQ(boxes_.size(), 1);
  QRegularExpressionMatch m =
      QRegularExpression("^The sound is saved as:\\n(" + stem + "\\.wav)$").match(boxes_[0]);
  ASSERT_TRUE(m.hasMatch()) << boxes_[0].toStdString();
  const QByteArray wav = FileBytes(m.captured(1));
  ASSERT_GT(wav.size(), 44);
  const auto le = [&](int at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(wav[at + i]);
    return v;
  };
  // RIFF, then "fmt " (IEEE float, 2 channels, 48 kHz), "fact", "data".
  EXPECT_EQ(wav.left(4), "RIFF");
  EXPECT_EQ(wav.mid(12, 4), "fmt ");
  EXPECT_EQ(le(20, 2), 3u);
  EXPECT_EQ(le(22, 2), 2u);
  EXPECT_EQ(le(24, 4), 48000u);
  ASSERT_EQ(wav.mid(50, 4), "data");
  const uint32_t frames = le(54, 4) / 8;
  EXPECT_GE(frames, 2u * 48000);
  EXPECT_LE(frames, 10u * 48000);
  ASSERT_EQ(static_cast<qsizetype>(58 + frames * 8), wav.size());
  std::vector<int16_t> left(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    float v;
    std::memcpy(&v, wav.constData() + 58 + i * 8, 4);
    left[i] = static_cast<int16_t>(std::lround(v * 32767));
  }
  EXPECT_NEAR(test::AnalyseTone(left, 48000).frequency, 1000.0, 5.0);

  boxes_.clear();
  key(Qt::Key_S, Qt::ControlModifier);  // Save picture
  ASSERT_EQ(boxes_.size(), 1);
  m = QRegularExpression("^The picture is saved as:\\n(" + stem + "\\.png)$").match(boxes_[0]);
  ASSERT_TRUE(m.hasMatch()) << boxes_[0].toStdString();
  const QImage picture(m.captured(1), "PNG");
  EXPECT_EQ(picture.size(), View()->size());
  // The camera's colour bars under the monitor, as the window shows them.
  const QRgb bar = picture.pixel(picture.width() / 20, picture.height() / 4);
  EXPECT_TRUE(qRed(bar) > 120 && qGreen(bar) > 120 && qBlue(bar) > 120) << std::hex << bar;
}

TEST_F(FrameTest, InfoCommandShowsAndHidesTheBar) {
  Start();
  EXPECT_TRUE(Checked(ID_PREVIEW_INFO));
  EXPECT_EQ(Main()->InfoBar()->height(), CCameraInfoBar::kHeight);
  Command(ID_PREVIEW_INFO);
  EXPECT_FALSE(Main()->InfoBar()->isVisible());
  EXPECT_FALSE(Checked(ID_PREVIEW_INFO));
  Command(ID_PREVIEW_INFO);
  EXPECT_TRUE(Main()->InfoBar()->isVisible());
  EXPECT_TRUE(Checked(ID_PREVIEW_INFO));
}

// The measurement panel: shown as stored, Ctrl+M (the ribbon's button) hides
// and shows it and stores that; it reads the clipping camera's sound, Reset
// starts the counts again, Stop empties it.
TEST_F(FrameTest, MeasurePanelFollowsTheCameraAndResets) {
  Store("MeasurePanel", "1");
  Start("/mclip");
  CMeasurePanel* panel = Main()->MeasurePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(Checked(ID_MEASURE_PANEL));
  EXPECT_EQ(panel->CurrentState(), CMeasurePanel::State::Stopped);
  Main()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main()));
  for (int shown : {0, 1}) {
    QTest::keyClick(Main(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(panel->isVisible(), shown == 1);
    EXPECT_EQ(Checked(ID_MEASURE_PANEL), shown == 1);
    EXPECT_EQ(StoredInt("MeasurePanel"), shown);
  }

  Command(ID_PREVIEW_START);
  // The burst 5.0-5.3 s into the file: a fault, first in the verdict, and its row in the same colour.
  // Reset comes once the burst is over (6 s of sound measured).
  const QColor fault = CMeasurePanel::SeverityColor(measure::Severity::Fault);
  ASSERT_TRUE(WaitFor([&] {
    const auto figures = View()->MeasureFigures();
    return figures && figures->seconds > 6 && panel->CurrentState() == CMeasurePanel::State::Figures &&
           panel->ValueText(CMeasurePanel::kClipping) != "0";
  })) << panel->ValueText(CMeasurePanel::kClipping).toStdString();
  EXPECT_TRUE(panel->VerdictLines().at(0).text.startsWith("Clipping: ")) << panel->VerdictLines()[0].text.toStdString();
  EXPECT_EQ(panel->VerdictLines()[0].color, fault);
  EXPECT_TRUE(panel->ValueText(CMeasurePanel::kTruePeak).endsWith(" dBTP"));

  QTest::keyClick(Main(), Qt::Key_R, Qt::ControlModifier);  // Reset
  EXPECT_TRUE(View()->Session().HasDecodeThread()) << "Reset leaves the preview running";
  EXPECT_EQ(panel->CurrentState(), CMeasurePanel::State::Waiting) << "the old figures went at once";
  ASSERT_TRUE(WaitFor([&] { return panel->CurrentState() == CMeasurePanel::State::Figures; }));
  EXPECT_EQ(panel->ValueText(CMeasurePanel::kClipping), "0");
  for (const auto& line : panel->VerdictLines()) EXPECT_NE(line.color, fault) << line.text.toStdString();

  Command(ID_PREVIEW_STOP);
  ASSERT_TRUE(WaitFor([&] { return panel->CurrentState() == CMeasurePanel::State::Stopped; }));
  EXPECT_EQ(panel->ValueText(CMeasurePanel::kClipping), QString::fromUtf8("\u2014"));
}

}  // namespace
}  // namespace kx
