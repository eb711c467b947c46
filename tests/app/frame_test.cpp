// The program in this process with the real peers (X server, PulseAudio null sinks, RTSP camera, a version
// site on 127.0.0.1); commands by id or by key. Pictures land in artifacts/ (KX_SHOT_SUFFIX: the 200 % run).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>

#include "app/main_frame.h"
#include "app/ribbon_table.h"
#include "app/wave_app.h"
#include "camera_server.h"
#include "common/app_log.h"
#include "dialogs/about_dlg.h"
#include "dialogs/bookmark_dlg.h"
#include "dialogs/camera_info_bar.h"
#include "dialogs/measure_panel.h"
#include "dialogs/options_page.h"
#include "keep_trying.h"
#include "pulse_support.h"
#include "session_test_access.h"
#include "ui/backstage.h"
#include "ui/lang_id.h"
#include "ui/registry_manager.h"
#include "ui/translation_manager.h"
#include "ui_test_support.h"
#include "version_site.h"
#include "view/draw_view.h"

namespace kx {
namespace {

using namespace std::chrono_literals;
using namespace ribbon;
using test::FileBytes;
using test::WaitFor;

// One QApplication and a fresh HOME for the run; the build's translations where the program looks for them.
struct ProgramEnvironment : test::UiEnvironment {
  ProgramEnvironment() : UiEnvironment(nullptr) {}
  void SetUp() override {
    UiEnvironment::SetUp();
    QFile::link(KX_TRANSLATIONS_BUILD_DIR, QCoreApplication::applicationDirPath() + "/Translations");
  }
};
auto* const kEnv = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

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

void SaveShot(QWidget* w, const QString& name) {
  QDir().mkpath(QStringLiteral(KX_ARTIFACTS_DIR));
  EXPECT_TRUE(w->grab().save(QString(KX_ARTIFACTS_DIR "/%1%2.png").arg(name, qEnvironmentVariable("KX_SHOT_SUFFIX"))));
}

// A fresh program and settings file per test; message boxes answered (No to a question) and remembered.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera_ = qEnvironmentVariable("KX_RTSP_CAMERA");
    if (camera_.isEmpty() || test::PeerServer().empty() || qEnvironmentVariableIsEmpty("DISPLAY")) {
      if (test::PeersRequired()) FAIL() << "the camera, sound server and X server peers are required";
      GTEST_SKIP() << "needs the test peers (tests/peers/with-peers)";
    }
    QFile::remove(CRegistryManager().FileName());
    Pactl("set-default-sink kx_float");
    Store("UpdateUrl", "");  // no update check to the real site
    boxCloser_ = std::make_unique<QTimer>();
    QObject::connect(boxCloser_.get(), &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          boxes_.push_back(box->text());
          boxBeforeWindow_ = boxBeforeWindow_ || !Main() || !Main()->isVisible() || box->parentWidget() != Main();
          if (QAbstractButton* no = box->button(QMessageBox::No)) no->click();
          else box->accept();
        }
    });
    boxCloser_->start(50);
  }
  void TearDown() override {
    if (!app_) return;
    if (Main()) Main()->close();
    app_->ExitInstance(0);
    app_.reset();
    g_LangMgr.SetLanguage(kLangEnglishUS);
  }

  // Start-up as `kxToneScopePreview /U:<camera><mount>`; the window may not be shown yet.
  void StartProgram(const char* mount = "/av") {
    const QByteArray arg = "/U:" + (camera_ + mount).toUtf8();
    const char* argv[] = {"kxToneScopePreview", arg.constData()};
    SetProcessArguments(2, argv);
    app_ = std::make_unique<CkxWaveApp>();
    ASSERT_TRUE(app_->InitInstance());
    ASSERT_NE(Main(), nullptr);
  }
  // The same, and waits for the window, active for keys.
  void Start(const char* mount = "/av") {
    StartProgram(mount);
    ASSERT_TRUE(WaitFor([&] { return Main()->isVisible(); }));
    Activate();
  }
  // Without a window manager nothing gives the window back its focus after a message.
  void Activate() {
    Main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main()));
  }
  void Key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    Activate();
    QTest::keyClick(Main(), k, modifiers);
  }
  CMainFrame* Main() const { return app_ ? app_->m_pMainFrame.get() : nullptr; }
  CDrawView* View() const { return Main()->View(); }
  template <typename T>
  T* Find(uint32_t id) const { return Main()->Ribbon()->Find<T>(static_cast<int>(id)); }
  void Command(uint32_t id) {
    Main()->OnRibbonCommand(static_cast<int>(id));
    Main()->Ribbon()->UpdateState();
  }
  QAction* Updated(uint32_t id) {  // a command's action after an update pass
    Main()->Ribbon()->UpdateState();
    return Main()->Ribbon()->Action(static_cast<int>(id));
  }
  bool Enabled(uint32_t id) { return Updated(id)->isEnabled(); }
  bool Checked(uint32_t id) { return Updated(id)->isChecked(); }
  void StartPreview(const char* codecLine = "Codec: [AAC") {
    Command(ID_PREVIEW_START);
    ASSERT_TRUE(WaitFor([&] { return Main()->InfoBar()->AudioText().startsWith(QString::fromUtf8(codecLine)); }))
        << Main()->InfoBar()->AudioText().toStdString();
  }
  void PromptAnswers(const QString& url) {
    app_->m_urlPrompt = [url](QWidget*, QString& u) {
      u = url;
      return true;
    };
  }
  ui::RibbonComboBox* DeviceBox() const { return Find<ui::RibbonComboBox>(ID_DEVICE); }
  static void Store(const char* name, const QString& value) {
    ASSERT_TRUE(CRegistryManager().WriteProfileStringW(kSettingsSection, name, value));
  }
  static int32_t StoredInt(const char* name, int32_t def = -12345) {
    return CRegistryManager().GetProfileIntW(kSettingsSection, name, def);
  }
  static QString StoredText(const char* name) { return CRegistryManager().GetProfileStringW(kSettingsSection, name, {}); }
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
  QString camera_;
  std::unique_ptr<CkxWaveApp> app_;
  std::unique_ptr<QTimer> boxCloser_;
  QStringList boxes_;
  bool boxBeforeWindow_ = false;  // a box came before the window or not over it
};

// One window playing the peer camera through the devices, the volume, both evidence keys, Stop and Start.
TEST_F(FrameTest, PlaysTheCameraFollowsTheDevicesAndVolumeAndKeepsEvidence) {
  const QString folder = QDir::home().filePath("kx-evidence");
  ASSERT_TRUE(QDir(folder).removeRecursively());
  Store("FolderLog", folder);
  Start();
  EXPECT_EQ(Main()->windowTitle(), camera_ + "/av");
  Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);  // Save sound
  EXPECT_EQ(boxes_, QStringList{"No sound has come from the camera since the last start: there is nothing to save."});

  test::MonitorRecording rec(test::PeerServer(), "kx_float.monitor", 48000);
  StartPreview();
  EXPECT_TRUE(Main()->InfoBar()->VideoText().contains("Video size WxH: [1280x720]"))
      << Main()->InfoBar()->VideoText().toStdString();
  // The test card's light grey bar, under the widgets.
  const auto greyBar = [](const QImage& f) {
    const QRgb c = f.isNull() ? 0 : f.pixel(f.width() / 20, f.height() / 4);
    return qRed(c) > 120 && qGreen(c) > 120 && qBlue(c) > 120;
  };
  ASSERT_TRUE(WaitFor([&] { return greyBar(View()->LastFrame()); }));
  ASSERT_TRUE(WaitFor([&] { return View()->Session().Stats().audioChunksWritten.load() > 150; }));
  std::this_thread::sleep_for(1500ms);
  test::ToneStats tone = test::AnalyseTone(rec.Stop(), 48000);
  EXPECT_NEAR(tone.frequency, 1000.0, 5.0);
  EXPECT_GT(tone.seconds, 0.5);

  // A mixer's change moves the slider back (37 % is 24248/65536: 370, not 369) and is not stored.
  ASSERT_TRUE(WaitFor([] { return OurSinkInput().percent == 50; })) << OurSinkInput().percent;
  auto* slider = Find<ui::RibbonSlider>(ID_VOLUME);
  EXPECT_EQ(slider->Pos(), 500);
  slider->SetPos(735);
  Command(ID_VOLUME);
  ASSERT_TRUE(WaitFor([] { return OurSinkInput().percent == 73 || OurSinkInput().percent == 74; }));
  EXPECT_EQ(StoredText("VolumeOutput"), "0.735");
  Pactl("set-sink-input-volume " + OurSinkInput().index + " 37%");
  ASSERT_TRUE(WaitFor([&] { return slider->Pos() == 370; })) << slider->Pos();
  EXPECT_NEAR(app_->m_fVolume, 0.37f, 0.002f);
  EXPECT_EQ(StoredText("VolumeOutput"), "0.735") << "a change by another program is not stored";

  // A new default device: the box is rebuilt and the output follows.
  DeviceBox()->SetSelectedItem(-1);  // the rebuild selects OutputID again
  Pactl("set-default-sink kx_s24");
  ASSERT_TRUE(WaitFor([] { return OurSinkInput().sink == "kx_s24"; })) << OurSinkInput().sink;
  ASSERT_TRUE(WaitFor([&] { return DeviceBox()->SelectedItem() == 0; }));
  Pactl("set-default-sink kx_float");
  ASSERT_TRUE(WaitFor([] { return OurSinkInput().sink == "kx_float"; }));

  // A chosen device takes the tone and is stored.
  int s16 = DeviceBox()->Count();
  while (--s16 > 0 && !DeviceBox()->ItemText(s16).endsWith("kxS16Mono")) {}
  ASSERT_EQ(DeviceBox()->ItemText(s16), QString("%1 - kxS16Mono").arg(s16 + 1));
  DeviceBox()->SetSelectedItem(s16);
  test::MonitorRecording s16rec(test::PeerServer(), "kx_s16.monitor", 44100);
  Command(ID_DEVICE);
  ASSERT_TRUE(WaitFor([] { return OurSinkInput().sink == "kx_s16"; })) << OurSinkInput().sink;
  EXPECT_EQ(StoredInt("OutputID"), s16);
  const int64_t chunks = View()->Session().Stats().audioChunksWritten.load();
  ASSERT_TRUE(WaitFor([&] { return View()->Session().Stats().audioChunksWritten.load() > chunks + 150; }));
  EXPECT_NEAR(test::AnalyseTone(s16rec.Stop(), 44100).frequency, 1000.0, 5.0);

  // Save sound and Save picture by key: named for the camera and the time, each told in a message.
  ASSERT_TRUE(WaitFor([&] { return View()->KeptSound().Frames() >= 2 * 48000; }));
  const QString stem = QRegularExpression::escape(folder + "/" + camera_.mid(7).replace(':', '_') + "_av ") +
                       "\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d";
  boxes_.clear();
  Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(boxes_.size(), 1);
  QRegularExpressionMatch m = QRegularExpression("^The sound is saved as:\\n(" + stem + "\\.wav)$").match(boxes_[0]);
  ASSERT_TRUE(m.hasMatch()) << boxes_[0].toStdString();
  const QByteArray wav = FileBytes(m.captured(1));
  const auto le = [&](int at) { return qFromLittleEndian<uint32_t>(wav.constData() + at); };
  // IEEE float (3), 2 channels, 48 kHz, 2 to 10 s of the tone in "data".
  ASSERT_EQ(wav.mid(50, 4), "data");
  EXPECT_EQ(std::make_tuple(le(20) & 0xFFFF, le(22) & 0xFFFF, le(24)), std::make_tuple(3u, 2u, 48000u));
  const uint32_t frames = le(54) / 8;
  ASSERT_TRUE(frames >= 2u * 48000 && frames <= 10u * 48000 && wav.size() == qsizetype(58 + frames * 8)) << frames;
  std::vector<int16_t> left(frames);
  for (uint32_t i = 0; i < frames; ++i)
    left[i] = static_cast<int16_t>(std::lround(qFromLittleEndian<float>(wav.constData() + 58 + i * 8) * 32767));
  EXPECT_NEAR(test::AnalyseTone(left, 48000).frequency, 1000.0, 5.0);
  boxes_.clear();
  Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(boxes_.size(), 1);
  m = QRegularExpression("^The picture is saved as:\\n(" + stem + "\\.png)$").match(boxes_[0]);
  ASSERT_TRUE(m.hasMatch()) << boxes_[0].toStdString();
  const QImage picture(m.captured(1), "PNG");
  EXPECT_EQ(picture.size(), View()->size());
  EXPECT_TRUE(greyBar(picture)) << "the view as the window shows it";

  Key(Qt::Key_F5, Qt::ShiftModifier);  // Stop
  ASSERT_TRUE(WaitFor([&] { return Main()->InfoBar()->AudioText() == "Information is not available"; }));
  EXPECT_EQ(Main()->InfoBar()->VideoText(), "Information is not available");
  EXPECT_TRUE(Enabled(ID_PREVIEW_START));
  EXPECT_FALSE(Enabled(ID_PREVIEW_STOP));
  StartPreview();  // the same camera comes back
}

// Stored values outside the ribbon's lists show the first item or none; setting commands store at once.
TEST_F(FrameTest, StoredValuesShowAndSettingCommandsStoreAtOnce) {
  CRegistryManager reg;
  reg.WriteProfileInt(kSettingsSection, "WaveScale", 7);
  reg.WriteProfileInt(kSettingsSection, "Opacity", 55);
  reg.WriteProfileInt(kSettingsSection, "OutputID", 99);
  reg.WriteProfileDouble(kSettingsSection, "VolumeOutput", 0.251);
  Start();
  EXPECT_EQ(Find<ui::RibbonSlider>(ID_VOLUME)->Pos(), 251);  // where the user left it
  auto* scale = Find<ui::RibbonComboBox>(ID_WAVE_SCALE);
  auto* opacity = Find<ui::RibbonPalette>(ID_OPACITY);
  EXPECT_EQ(scale->SelectedItem(), 0);
  EXPECT_EQ(opacity->SelectedItem(), -1);
  EXPECT_EQ(DeviceBox()->SelectedItem(), -1);  // OutputID past the end

  for (bool shown : {false, true}) {
    Command(ID_PREVIEW_INFO);
    EXPECT_EQ(Main()->InfoBar()->isVisible(), shown);
    EXPECT_EQ(Checked(ID_PREVIEW_INFO), shown);
  }

  // Each choice checks its button alone (exclusive), and the value is stored.
  const std::tuple<uint32_t, uint32_t, const char*, int32_t> choices[] = {
      {ID_SHOW_AUDIO, ID_SHOW_ALL, "ShowWidgets", 1}, {ID_VIEW_MAX, ID_VIEW_REAL_TIME, "SpectrumView", 8},
      {ID_WAVE_LOG, 0, "ModeWave", 0}, {ID_SPECTRUM_BARS, 0, "ModeSpectrum", 1},
      {ID_RECONNECT_KEEP_TRYING, ID_RECONNECT_ONCE, "Reconnect", 1}, {ID_AUDIO_PREVIEW, 0, "Preview", 0}};
  for (const auto& [id, other, name, value] : choices) {
    Command(id);
    EXPECT_EQ(StoredInt(name), value) << name;
    EXPECT_EQ(Checked(id), id != ID_AUDIO_PREVIEW) << name;  // the preview's button toggles off
    EXPECT_FALSE(other && Checked(other)) << name;
  }
  for (const auto& [id, other, name, value] : choices)  // each setting's choice keeps its check
    EXPECT_EQ(Checked(id), id != ID_AUDIO_PREVIEW) << name;
  opacity->PickItem(8);  // 20 %
  EXPECT_EQ(app_->m_settings.Opacity.Get(), 20);
  EXPECT_EQ(StoredInt("Opacity"), 20);
  // A combo box stores its item's value, not its place.
  for (const auto& [id, item, name, value] : {std::tuple{ID_WAVE_SCALE, 4, "WaveScale", 24},
                                              {ID_WINDOW_FUNC, 9, "WindowFunc", 9},
                                              {ID_SPECTRUM_BOUND, 18, "SpectrumBound", 200}}) {
    Find<ui::RibbonComboBox>(id)->SetSelectedItem(item);
    Command(id);
    EXPECT_EQ(StoredInt(name), value) << name;
  }
  auto* axis = Find<ui::RibbonColorButton>(ID_COLOR_AXIS);
  axis->PickColor(QColor(0x1F, 0x49, 0x7D));
  EXPECT_EQ(app_->m_settings.ColorAxis.Get(), RGB(0x1F, 0x49, 0x7D));
  EXPECT_EQ(StoredText("ColorAxis"), "#1F497D");

  // With OutputID past the end the first device plays.
  StartPreview();
  ASSERT_TRUE(WaitFor([] { return OurSinkInput().sink == "kx_float"; }));
}

// New camera while stopped stores the address and masks its password in the title and the bookmark's name;
// an unreadable Bookmark.xml is kept aside and told once; a failed save is told, the bookmark kept.
TEST_F(FrameTest, NewCameraMasksThePasswordAndBookmarkFileProblemsAreTold) {
  const QString folder = QDir::home().filePath("kx-bookmarks");
  const QString file = folder + "/Bookmark.xml";
  ASSERT_TRUE(QDir(folder).removeRecursively());
  Store("FolderLog", folder);
  const QByteArray broken = "<?xml version=\"1.0\"?>\n<Bookmark><Item Name=\"Gate\" Url=\"rtsp://gate\"/>\n";
  ASSERT_TRUE(test::WriteBytes(file, broken));
  Start();
  ASSERT_TRUE(WaitFor([&] { return !boxes_.isEmpty(); }));
  EXPECT_EQ(boxes_, QStringList{"The bookmark file could not be read completely. It is kept as:\n" + file + ".unreadable"});
  EXPECT_EQ(FileBytes(file + ".unreadable"), broken);

  const QString secret = "rtsp://admin:s3cret@127.0.0.1:9/none", masked = "rtsp://admin:***@127.0.0.1:9/none";
  PromptAnswers(secret);
  Command(ID_NEW_CAMERA);
  EXPECT_EQ(Main()->windowTitle(), masked);
  EXPECT_EQ(View()->Session().URL(), secret.toStdU16String());
  EXPECT_FALSE(View()->Session().HasDecodeThread());
  boxes_.clear();
  EXPECT_EQ(AddBookmark(), std::make_pair(masked, secret));  // the name masked, the address whole
  ASSERT_EQ(app_->m_bookmark.GetCount(), 1);
  EXPECT_EQ(app_->m_bookmark.GetItem(0).name, masked.toStdU16String());

  // The folder goes away under the program, then comes back.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  AddBookmark();
  EXPECT_EQ(boxes_, QStringList{"The bookmarks cannot be saved to the file:\n" + file + "\n" +
                                QString::fromLocal8Bit(std::strerror(ENOENT)) +
                                "\nThe change is kept while the program runs."});
  EXPECT_EQ(app_->m_bookmark.GetCount(), 2);
  ASSERT_TRUE(QDir().mkpath(folder));
  boxes_.clear();
  AddBookmark();
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("|").toStdString();
  CBookmark saved;
  saved.SetFolder(folder.toStdU16String());
  saved.Load();
  EXPECT_EQ(saved.GetCount(), 3);
}

// The measurement panel: shown as stored, Ctrl+M, the clipping camera, Reset, a camera without sound, Stop.
TEST_F(FrameTest, MeasurePanelFollowsTheCameraResetsAndSwitchesWithANewCamera) {
  Store("MeasurePanel", "1");
  Start("/mclip");
  CMeasurePanel* panel = Main()->MeasurePanel();
  ASSERT_TRUE(panel && panel->isVisible());
  for (int shown : {0, 1}) {
    Key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(panel->isVisible(), shown == 1);
    EXPECT_EQ(Checked(ID_MEASURE_PANEL), shown == 1);
    EXPECT_EQ(StoredInt("MeasurePanel"), shown);
  }

  Command(ID_PREVIEW_START);
  // The burst 5.0-5.3 s in: a fault, first in the verdict, in its colour; Reset once it is over (6 s).
  const QColor fault = CMeasurePanel::SeverityColor(measure::Severity::Fault);
  ASSERT_TRUE(WaitFor([&] {
    const auto figures = View()->MeasureFigures();
    return figures && figures->seconds > 6 && panel->CurrentState() == CMeasurePanel::State::Figures &&
           panel->ValueText(CMeasurePanel::kClipping) != "0";
  })) << panel->ValueText(CMeasurePanel::kClipping).toStdString();
  EXPECT_TRUE(panel->VerdictLines().at(0).text.startsWith("Clipping: ")) << panel->VerdictLines()[0].text.toStdString();
  EXPECT_EQ(panel->VerdictLines()[0].color, fault);
  Key(Qt::Key_R, Qt::ControlModifier);  // Reset
  EXPECT_TRUE(View()->Session().HasDecodeThread()) << "Reset leaves the preview running";
  EXPECT_EQ(panel->CurrentState(), CMeasurePanel::State::Waiting) << "the old figures went at once";
  ASSERT_TRUE(WaitFor([&] { return panel->CurrentState() == CMeasurePanel::State::Figures; }));
  EXPECT_EQ(panel->ValueText(CMeasurePanel::kClipping), "0");
  for (const auto& line : panel->VerdictLines()) EXPECT_NE(line.color, fault) << line.text.toStdString();
  SaveShot(Main(), "measure_panel_en");

  const QString next = camera_ + "/video";
  PromptAnswers(next);
  Command(ID_NEW_CAMERA);
  EXPECT_EQ(Main()->windowTitle(), next);
  ASSERT_TRUE(WaitFor([&] { return Main()->InfoBar()->VideoText().contains("[320x240]"); }))
      << Main()->InfoBar()->VideoText().toStdString();
  EXPECT_EQ(Main()->InfoBar()->AudioText(), "Information is not available");
  ASSERT_TRUE(WaitFor([&] { return boxes_.contains("Audio is not present!"); })) << boxes_.join("|").toStdString();
  EXPECT_TRUE(View()->Session().IsPlaying());
  ASSERT_TRUE(WaitFor([&] { return panel->CurrentState() == CMeasurePanel::State::NoAudio; }));

  Command(ID_PREVIEW_STOP);
  ASSERT_TRUE(WaitFor([&] { return panel->CurrentState() == CMeasurePanel::State::Stopped; }));
  EXPECT_EQ(panel->ValueText(CMeasurePanel::kClipping), QString::fromUtf8("\u2014"));
}

// The camera opens on the decode thread: while a port that never answers holds the open, the window takes
// keys and the session is busy (the spinner); Stop, New camera and closing the window cancel the open at once.
TEST_F(FrameTest, WindowWorksWhileACameraOpensAndStopNewCameraOrCloseCancelIt) {
  QTcpServer silent;  // takes connections, never answers: a camera hung in its RTSP server
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  Store("OpenTimeout", "60000");  // the watchdog never fires within this test
  Start();
  const QString url = QString("rtsp://127.0.0.1:%1/cam").arg(silent.serverPort());
  PromptAnswers(url);
  Command(ID_NEW_CAMERA);
  CPreviewSession& session = View()->Session();
  Activate();
  const auto opening = [&] { return CPreviewSessionTestAccess::Watchdog(session).bOpening.load(); };

  QTest::keyClick(Main(), Qt::Key_F5);  // Start
  ASSERT_TRUE(WaitFor(opening));
  EXPECT_TRUE(Enabled(ID_PREVIEW_STOP)) << "an open can be stopped";
  EXPECT_FALSE(Enabled(ID_PREVIEW_START));
  ASSERT_FALSE(Main()->Ribbon()->IsFolded());
  QTest::keyClick(Main(), Qt::Key_F1, Qt::ControlModifier);
  EXPECT_TRUE(Main()->Ribbon()->IsFolded());
  EXPECT_TRUE(session.IsBusy()) << "the view turns its spinner while busy";
  EXPECT_TRUE(opening()) << "all of this happened during the open";

  QTest::keyClick(Main(), Qt::Key_F5, Qt::ShiftModifier);  // Stop
  EXPECT_FALSE(session.HasDecodeThread());
  // Cancelled, not timed out: no failure counted, the watchdog's timer still pending, no "Error rtsp url!".
  EXPECT_EQ(session.Stats().openStops.load(), 1);
  EXPECT_EQ(session.Stats().openFailures.load(), 0);
  EXPECT_EQ(CPreviewSessionTestAccess::Watchdog(session).bTimedOut.load(), 0);
  EXPECT_FALSE(session.IsBusy());

  // New camera during an open: the open is cancelled and the new camera plays.
  QTest::keyClick(Main(), Qt::Key_F5);
  ASSERT_TRUE(WaitFor(opening));
  PromptAnswers(camera_ + "/av");
  QTest::keyClick(Main(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(session.Stats().openStops.load(), 2);
  ASSERT_TRUE(WaitFor([&] { return Main()->InfoBar()->AudioText().startsWith("Codec: [AAC"); }));

  // Back to the silent port while playing, and the window closed during that open.
  PromptAnswers(url);
  QTest::keyClick(Main(), Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor(opening));
  QTest::keyClick(Main(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(Main()->isVisible());
  EXPECT_TRUE(session.IsIdle());
  EXPECT_EQ(session.Stats().openStops.load(), 3);
  EXPECT_EQ(session.Stats().openFailures.load(), 0);
  QTest::qWait(100);
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("|").toStdString();
}

// Keep trying: a dropped camera plays at the first try after its return; Stop and closing end a wait for good.
TEST_F(FrameTest, KeepTryingBringsBackADroppedCameraAndStopOrCloseEndTheWaits) {
  // A camera of the test's own (video and a 437 Hz tone), killed and started again on its port.
  const std::string mount = "/x=" + test::LaunchH264(322, 182) +
                            " audiotestsrc is-live=true wave=sine freq=437 volume=0.25 ! audio/x-raw,rate=48000,"
                            "channels=2 ! audioconvert ! avenc_aac ! rtpmp4gpay name=pay1 pt=97";
  auto camera = std::make_unique<test::CCameraServer>(std::vector<std::string>{"--mount", mount});
  const int port = camera->Port();
  ASSERT_GT(port, 0);
  Start();
  PromptAnswers(QString("rtsp://127.0.0.1:%1/x").arg(port));
  Command(ID_NEW_CAMERA);
  Command(ID_RECONNECT_KEEP_TRYING);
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
  const auto eventLines = [&](const char* pattern) {
    std::lock_guard<std::mutex> lock(eventsMutex);
    return events.filter(QRegularExpression(pattern)).size();
  };
  StartPreview();
  camera->Kill();
  ASSERT_TRUE(WaitFor(reconnecting));
  EXPECT_EQ(Main()->InfoBar()->VideoText(), "Reconnecting: attempt 1, next in 1 s");
  ASSERT_TRUE(WaitFor([&] { return Main()->InfoBar()->EventsText().startsWith("Drops: 1, longest "); }));
  EXPECT_EQ(eventLines("^Camera event began: drop at [0-9.]+ s$"), 1);
  EXPECT_TRUE(session.IsBusy()) << "the spinner turns through the wait";
  EXPECT_TRUE(Enabled(ID_PREVIEW_STOP));
  SaveShot(Main(), "keep_trying");

  // Away for 10 s, then back on the same port.
  QTest::qWait(10000);
  ASSERT_GE(keep.Attempt(), 3);
  test::MonitorRecording rec(test::PeerServer(), "kx_float.monitor", 48000);
  camera = std::make_unique<test::CCameraServer>(
      std::vector<std::string>{"--port", std::to_string(port), "--mount", mount});
  ASSERT_EQ(camera->Port(), port);
  const int64_t failures = session.Stats().openFailures.load();
  const int64_t pictures = session.Stats().picturesConverted.load();
  const int64_t chunks = session.Stats().audioChunksWritten.load();
  ASSERT_TRUE(WaitFor([&] {
    return session.Stats().picturesConverted.load() > pictures + 25 && session.Stats().audioChunksWritten.load() > chunks + 150;
  }));
  EXPECT_EQ(session.Stats().openFailures.load(), failures) << "the first try after the return plays";
  EXPECT_FALSE(keep.Waiting());
  std::this_thread::sleep_for(1500ms);
  EXPECT_NEAR(test::AnalyseTone(rec.Stop(), 48000).frequency, 437.0, 5.0);
  EXPECT_EQ(boxes_.count("Error rtsp url!"), 1) << boxes_.join("|").toStdString();
  // The drop is counted with its length and logged when it ends.
  const auto counted = QRegularExpression("^Drops: 1, longest (\\d+) s$").match(Main()->InfoBar()->EventsText());
  ASSERT_TRUE(counted.hasMatch()) << Main()->InfoBar()->EventsText().toStdString();
  EXPECT_GE(counted.captured(1).toInt(), 10);
  EXPECT_EQ(eventLines("^Camera event: drop at [0-9.]+ s for [0-9.]+ s$"), 1);

  // Dropped again after it played: the waits start from 1 s. Stop ends the wait.
  camera->Kill();
  ASSERT_TRUE(WaitFor(reconnecting));
  EXPECT_EQ(Main()->InfoBar()->VideoText(), "Reconnecting: attempt 1, next in 1 s");
  Command(ID_PREVIEW_STOP);
  EXPECT_FALSE(keep.Waiting());
  EXPECT_TRUE(session.IsIdle());
  int64_t before = tries();
  QTest::qWait(2500);
  EXPECT_EQ(tries(), before) << "no try after Stop";
  EXPECT_TRUE(Main()->InfoBar()->EventsText().startsWith("Drops: 2, longest ")) << "the counts stay after Stop";
  EXPECT_EQ(eventLines("^Camera event: drop at "), 2) << "Stop ends the drop";

  // Started by hand while the camera is away, and the window closed in the wait.
  Command(ID_PREVIEW_START);
  ASSERT_TRUE(WaitFor([&] { return keep.Waiting(); }));
  Command(ID_APP_EXIT);
  EXPECT_FALSE(keep.Waiting());
  before = tries();
  QTest::qWait(2500);
  EXPECT_EQ(tries(), before) << "no try after the window closed";
}

// The update question once, over the window after start-up; the backstage's and full screen's Esc; F1's about.
TEST_F(FrameTest, UpdateQuestionOnceAfterTheWindowBackstageEscAndAboutOnF1) {
  test::VersionSite site;
  site.Put("ver_kxSetupToneScope.xml", test::Document(1, 0, 41));
  Store("UpdateUrl", site.Http("/ver_kxSetupToneScope.xml").toString());
  const QString folder = QDir::home().filePath("kx-user-data");
  Store("FolderLog", folder);
  StartProgram();
  EXPECT_TRUE(Main()->isVisible());
  EXPECT_TRUE(boxes_.isEmpty()) << "the check did not hold start-up";
  ASSERT_TRUE(WaitFor([&] { return !boxes_.isEmpty(); })) << "no question came";
  EXPECT_FALSE(boxBeforeWindow_);
  EXPECT_TRUE(boxes_[0].startsWith("The version of the installed software 1.0.40 is less than on the manufacturer's "
                                   "website 1.0.41."))
      << boxes_[0].toStdString();
  Main()->hide();  // minimised and restored: no second check in this run
  Main()->show();
  QTest::qWait(500);
  EXPECT_EQ(boxes_.size(), 1);
  EXPECT_EQ(site.Requests().size(), 1) << site.Requests().join('\n').toStdString();
  Activate();

  ui::Backstage* backstage = Main()->Backstage();
  auto* page = Main()->findChild<CBackStagePageOptions*>();
  ASSERT_TRUE(backstage && page);
  EXPECT_EQ(backstage->Page(0), page) << "the options page is the backstage's first entry";
  EXPECT_EQ(page->Item<QLineEdit>(CBackStagePageOptions::IDC_FOLDER)->text(), folder);
  QTest::mouseClick(Main()->Ribbon()->MainButton(), Qt::LeftButton);
  ASSERT_TRUE(page->isVisible());
  page->Item<QLineEdit>(CBackStagePageOptions::IDC_FOLDER)->setFocus();
  SaveShot(Main(), "backstage_options_en");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // from inside the page
  EXPECT_FALSE(backstage->IsOpen());
  QTest::mouseClick(Main()->Ribbon()->MainButton(), Qt::LeftButton);
  EXPECT_TRUE(page->isVisible());
  QTest::keyClick(Main(), Qt::Key_F11);
  ASSERT_TRUE(Main()->isFullScreen());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(Main()->isFullScreen());
  EXPECT_TRUE(backstage->IsOpen());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(backstage->IsOpen());

  // The about box paints the program's window icon: the program must set one.
  bool aboutShown = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
    if (!about || aboutShown) return;
    aboutShown = true;
    SaveShot(about, "about_in_program");
    QTest::keyClick(about, Qt::Key_Return);
  });
  poll.start(20);
  Key(Qt::Key_F1);
  EXPECT_TRUE(WaitFor([&] { return aboutShown; }));
  EXPECT_FALSE(QApplication::windowIcon().isNull());
}

// In Russian (and at 200 % in the Scale200 run) beside a dark picture: the device list, the info bar and the
// panel's finding in its colour and language, every ribbon element and panel text whole; the log stays English.
TEST_F(FrameTest, RussianWindowShowsTheFindingWholeAndLogsInEnglish) {
  Store("MeasurePanel", "1");
  ASSERT_TRUE(CRegistryManager().WriteProfileInt(kSettingsSection, "UILanguage", kLangRussian));
  Start("/mdarkhum");
  CMeasurePanel* panel = Main()->MeasurePanel();
  ASSERT_TRUE(panel && panel->isVisible());
  EXPECT_EQ(DeviceBox()->ItemText(0), QString::fromUtf8("1 - По умолчанию"));
  std::mutex lock;
  QStringList logged;
  SetAppLogObserver([&](kxLogEventType, const std::u16string& line) {
    std::lock_guard<std::mutex> hold(lock);
    logged << QString::fromStdU16String(line);
  });
  StartPreview("Кодек: [");
  SetAppLogObserver(nullptr);
  const QString logText = logged.join('\n');
  EXPECT_TRUE(logText.contains("Video codec: Codec: [") && logText.contains("Audio codec: Codec: [") &&
              !logText.contains(QString::fromUtf8("Кодек"))) << logText.toStdString();
  // The camera's finding (a gap in a loaded machine's stream may come before it).
  auto finding = [&]() -> std::optional<CMeasurePanel::Line> {
    for (const auto& line : panel->VerdictLines())
      if (line.text.startsWith(QString::fromUtf8("Сетевой фон 50 Гц"))) return line;
    return std::nullopt;
  };
  ASSERT_TRUE(WaitFor([&] { return panel->CurrentState() == CMeasurePanel::State::Figures && finding(); }));
  EXPECT_EQ(finding()->color, CMeasurePanel::SeverityColor(measure::Severity::Warning));
  QTest::qWait(1500);  // short-term loudness has its 3 s
  for (QLabel* label : panel->findChildren<QLabel*>())
    EXPECT_TRUE(!label->isVisible() || label->wordWrap() || label->width() >= label->sizeHint().width())
        << label->text().toStdString();
  for (int id : Main()->Ribbon()->CommandIds()) {  // the longer texts whole
    const ui::RibbonElement* e = Main()->Ribbon()->FindByID(id);
    EXPECT_TRUE(!e || !e->isVisible() || (e->width() >= e->minimumSizeHint().width() &&
                                          e->height() >= e->minimumSizeHint().height())) << id;
  }
  SaveShot(Main(), "ribbon_ru");
  Main()->Ribbon()->SetActiveCategory(Main()->Ribbon()->CategoryCount() - 1);  // the panel's two commands
  QCoreApplication::processEvents();
  SaveShot(Main(), "measure_panel_ru_dark");
}

}  // namespace
}  // namespace kx
