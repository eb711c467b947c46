// The URL dialog and the two bookmark dialogs, offscreen or on the peers' X server, by real keys and clicks.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cerrno>
#include <cstring>

#include "ui_test_support.h"
#include "dialogs/bookmark_dlg.h"
#include "dialogs/url_dlg.h"
#include "dialogs_test_support.h"
#include "resources/res_str.h"
#include "ui/edit_ex.h"
#include "ui/link_button.h"
#include "ui/theme.h"

namespace kx {
namespace {

// KX_DIALOGS_PLATFORM: "offscreen" (the default), "xcb", or "xcb-200" for the X server at 200 %.
class DialogsEnvironment : public test::UiEnvironment {
 public:
  DialogsEnvironment() : UiEnvironment(PlatformFrom("KX_DIALOGS_PLATFORM")) {}
  void SetUp() override {
    UiEnvironment::SetUp();
    if (!App()) return;
    QApplication::setApplicationDisplayName(QStringLiteral("kxToneScope"));
    SetVisualTheme(*App());
    test::UseLanguage(kLangEnglishUS);
  }
};

auto* const kEnv = ::testing::AddGlobalTestEnvironment(new DialogsEnvironment);

// Runs `act` (which must close it) on the next modal dialog from inside its loop; call before opening it.
template <class T>
void OnNextModal(std::function<void(T*)> act, bool* ran) {
  *ran = false;
  QTimer::singleShot(0, [act, ran] {
    auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!dlg) return;  // nothing opened: the caller's check fails, nothing hangs
    *ran = true;
    act(dlg);
  });
}

void ClickRow(QTreeWidget* list, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualItemRect(list->topLevelItem(row)).center());
}

QStringList RowTexts(QTreeWidget* list, int row) {
  QTreeWidgetItem* item = list->topLevelItem(row);
  return item ? QStringList{item->text(0), item->text(1)} : QStringList{};
}

// Presses Delete in the list and answers the question with `button`; returns the question.
QString DeleteSelectedRows(QTreeWidget* list, QMessageBox::StandardButton button = QMessageBox::Yes) {
  bool ran = false;
  QString question;
  OnNextModal<QMessageBox>([&](QMessageBox* box) {
    question = box->text();
    QTest::mouseClick(box->button(button), Qt::LeftButton);
  }, &ran);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_TRUE(ran);
  return question;
}

// Opens the item dialog with `open` and edits its name: `keys` typed after the text; the name it showed.
QString EditName(const std::function<void()>& open, const QString& keys, bool selectAll = false) {
  bool ran = false;
  QString shown;
  OnNextModal<CBookmarkItemDlg>([&](CBookmarkItemDlg* item) {
    auto* name = item->Item<CEditEx>(CBookmarkItemDlg::IDC_NAME);
    shown = name->text();
    if (selectAll) name->selectAll();
    else name->end(false);
    // Key by key, Cyrillic included (QTest::keyClicks takes ASCII only).
    for (QChar c : keys) QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(name, Qt::Key_Return);
  }, &ran);
  open();
  EXPECT_TRUE(ran);
  return shown;
}

const std::u16string kEntrance = u"rtsp://admin:12345@192.168.1.64:554/Streaming/Channels/101";
const CBookmarkItem kYard{u"Yard", u"rtsp://192.168.1.65/stream1"};
// An address with a password used as a name: masked in both columns.
const std::u16string kAddress = u"rtsp://admin:12345@10.0.0.9/live";
const QStringList kAddressRow{"rtsp://admin:***@10.0.0.9/live", "rtsp://admin:***@10.0.0.9/live"};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    store_.SetFolder(dir_.path().toStdU16String());
    store_.Add(u"Entrance", kEntrance);
    store_.Add(u"Склад", u"rtsp://10.0.0.8/live");
    store_.Add(kYard.name, kYard.url);
    store_.Add(kAddress, kAddress);
    ASSERT_TRUE(store_.Save());
    fileBefore_ = FileBytes();
  }
  QByteArray FileBytes() const {
    QFile f(dir_.path() + "/Bookmark.xml");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static std::vector<CBookmarkItem> ItemsIn(const QString& folder) { return test::Items(test::LoadBookmarks(folder)); }

  QTemporaryDir dir_;
  CBookmark store_;
  QByteArray fileBefore_;
};

TEST_F(DialogTest, UrlDialogFieldRulePickingAndResult) {
  CUrlDlg dlg(store_);
  dlg.show();
  auto* edit = dlg.Item<CEditEx>(CUrlDlg::IDC_URL);
  auto* ok = dlg.Item<QPushButton>(kIdOk);
  auto* list = dlg.Item<QTreeWidget>(CUrlDlg::IDC_BOOKMARKS);
  auto* expand = dlg.Item<QPushButton>(CUrlDlg::IDC_EXPAND);
  EXPECT_EQ(edit->text(), "rtsp://");
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_FALSE(dlg.IsExpanded());
  // Emptied: OK off, the error and the problem tip; Enter does nothing.
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_TRUE(edit->IsErrorMessageVisible());
  EXPECT_EQ(edit->GetErrorMessage(), "Host name is required");
  EXPECT_EQ(edit->GetInfoTipStyle(), kTipProblem);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible());
  // One character is enough, a blank too; the address comes back trimmed.
  QTest::keyClick(edit, Qt::Key_Space);
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_EQ(edit->GetInfoTip(), "Host is correct");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.GetUrl(), "");

  // Opened again: the field and the pane start over; a pasted address loses its blanks.
  dlg.Expand(true);
  dlg.show();
  EXPECT_EQ(edit->text(), "rtsp://");
  EXPECT_FALSE(dlg.IsExpanded());
  QGuiApplication::clipboard()->setText(" \trtsp://10.0.0.8/live  ");
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(edit->text(), " \trtsp://10.0.0.8/live  ");
  QTest::keyClick(edit, Qt::Key_Enter);
  EXPECT_EQ(dlg.GetUrl(), "rtsp://10.0.0.8/live");

  // Typing goes after the scheme.
  dlg.show();
  QTest::keyClicks(edit, "10.1.1.1/typed");
  EXPECT_EQ(edit->text(), "rtsp://10.1.1.1/typed");
  expand->setFocus();
  QTest::keyClick(expand, Qt::Key_Space);
  ASSERT_TRUE(dlg.IsExpanded());
  // The store in order, the password masked; a masked row still gives the whole address.
  ASSERT_EQ(list->topLevelItemCount(), 4);
  EXPECT_EQ(RowTexts(list, 0)[1], "rtsp://admin:***@192.168.1.64:554/Streaming/Channels/101");
  EXPECT_EQ(RowTexts(list, 1), (QStringList{"Склад", "rtsp://10.0.0.8/live"}));
  EXPECT_EQ(RowTexts(list, 3), kAddressRow);
  ClickRow(list, 0);
  EXPECT_EQ(edit->text(), QString::fromStdU16String(kEntrance));
  ClickRow(list, 1);
  // Arrow keys pick too; Escape keeps the last result.
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(edit->text(), "rtsp://192.168.1.65/stream1");
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(dlg.GetUrl(), "rtsp://10.0.0.8/live");
  // Modal: Enter in the list takes the default button.
  bool ran = false;
  OnNextModal<CUrlDlg>([](CUrlDlg* d) {
    d->Expand(true);
    ClickRow(d->Item<QTreeWidget>(CUrlDlg::IDC_BOOKMARKS), 2);
    QTest::keyClick(d->Item<QTreeWidget>(CUrlDlg::IDC_BOOKMARKS), Qt::Key_Return);
  }, &ran);
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_TRUE(ran);
  EXPECT_EQ(dlg.GetUrl(), "rtsp://192.168.1.65/stream1");
  EXPECT_EQ(FileBytes(), fileBefore_);  // the store is only shown
}

TEST_F(DialogTest, ItemDialogOkNeedsBothTextsAndCancelKeepsTheMembers) {
  CBookmarkItemDlg dlg;
  dlg.m_strName = "Gate";
  dlg.m_strUrl = "rtsp://gate";
  dlg.show();
  auto* name = dlg.Item<CEditEx>(CBookmarkItemDlg::IDC_NAME);
  auto* url = dlg.Item<CEditEx>(CBookmarkItemDlg::IDC_URL);
  auto* ok = dlg.Item<QPushButton>(kIdOk);
  EXPECT_EQ(name->text(), "Gate");
  EXPECT_EQ(url->text(), "rtsp://gate");
  EXPECT_TRUE(ok->isEnabled());
  // Either text empty: OK off, Enter does nothing; a blank counts as text.
  url->setFocus();
  url->selectAll();
  QTest::keyClick(url, Qt::Key_Delete);
  EXPECT_FALSE(ok->isEnabled());
  QTest::keyClick(url, Qt::Key_Space);
  EXPECT_TRUE(ok->isEnabled());
  name->setFocus();
  name->selectAll();
  QTest::keyClick(name, Qt::Key_Backspace);
  EXPECT_FALSE(ok->isEnabled());
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible());
  QTest::keyClick(name, Qt::Key_G);
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.m_strName, "g");
  EXPECT_EQ(dlg.m_strUrl, "");  // trimmed
  // Escape keeps the members.
  dlg.show();
  QTest::keyClicks(name, "Lobby");
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(dlg.m_strName, "g");
}

TEST_F(DialogTest, ListDialogEditsTheUpperOfTwoSelectedRowsAndSavesOnOk) {
  CBookmarkListDlg dlg(store_);
  dlg.show();
  auto* list = dlg.Item<QTreeWidget>(CBookmarkListDlg::IDC_LIST);
  auto* edit = dlg.Item<QPushButton>(CBookmarkListDlg::IDC_EDIT);
  ASSERT_EQ(list->topLevelItemCount(), 4);
  EXPECT_EQ(RowTexts(list, 0), (QStringList{"Entrance", "rtsp://admin:***@192.168.1.64:554/Streaming/Channels/101"}));
  EXPECT_EQ(RowTexts(list, 3), kAddressRow);
  for (int id : {kIdOk, int(CBookmarkListDlg::IDC_EDIT), int(CBookmarkListDlg::IDC_DELETE)})
    EXPECT_FALSE(dlg.Item<QWidget>(id)->isEnabled()) << id;
  // A double-click edits; cancelled, nothing changes.
  ClickRow(list, 0);
  bool ran = false;
  OnNextModal<CBookmarkItemDlg>([](CBookmarkItemDlg* item) {
    QTest::keyClicks(item->Item<CEditEx>(CBookmarkItemDlg::IDC_NAME), "xyz");
    QTest::keyClick(item, Qt::Key_Escape);
  }, &ran);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
  ASSERT_TRUE(ran);
  EXPECT_EQ(RowTexts(list, 0)[0], "Entrance");
  EXPECT_FALSE(dlg.Item<QWidget>(kIdOk)->isEnabled());

  // The lower row first, then the upper one added: the upper one is edited.
  ClickRow(list, 2);
  ClickRow(list, 1, Qt::ControlModifier);
  ASSERT_EQ(list->selectedItems().size(), 2);
  EXPECT_EQ(EditName([&] { QTest::mouseClick(edit, Qt::LeftButton); }, "Склад 2", true), "Склад");
  EXPECT_EQ(RowTexts(list, 1), (QStringList{"Склад 2", "rtsp://10.0.0.8/live"}));
  EXPECT_EQ(RowTexts(list, 2)[0], "Yard");
  EXPECT_TRUE(dlg.Item<QWidget>(kIdOk)->isEnabled());
  EXPECT_EQ(store_.GetItem(1).name, u"Склад");  // only the copy changed so far
  EXPECT_EQ(FileBytes(), fileBefore_);
  // The edit dialog shows an address used as a name whole; kept as an address, the row stays masked.
  ClickRow(list, 3);
  EXPECT_EQ(EditName([&] { QTest::mouseClick(edit, Qt::LeftButton); }, "/2"), QString::fromStdU16String(kAddress));
  EXPECT_EQ(RowTexts(list, 3)[0], "rtsp://admin:***@10.0.0.9/live/2");
  // Enter anywhere takes OK: the store and the file get the copy.
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  const std::vector<CBookmarkItem> expected{
      {u"Entrance", kEntrance}, {u"Склад 2", u"rtsp://10.0.0.8/live"}, kYard, {kAddress + u"/2", kAddress}};
  EXPECT_EQ(test::Items(store_), expected);
  EXPECT_EQ(ItemsIn(dir_.path()), expected);
}

TEST_F(DialogTest, ListDialogDeleteAsksAndSavesOnlyOnOkOrKeepsTheChangeInMemory) {
  CBookmarkListDlg dlg(store_);
  dlg.show();
  auto* list = dlg.Item<QTreeWidget>(CBookmarkListDlg::IDC_LIST);
  auto* ok = dlg.Item<QWidget>(kIdOk);
  ClickRow(list, 2);
  ClickRow(list, 0, Qt::ControlModifier);
  EXPECT_EQ(DeleteSelectedRows(list, QMessageBox::No), "Remove RTS url bookmark from list?");
  EXPECT_EQ(list->topLevelItemCount(), 4);
  EXPECT_FALSE(ok->isEnabled());
  // Yes: the upper selected row goes; Cancel leaves the store and the file as they were.
  DeleteSelectedRows(list);
  EXPECT_EQ(RowTexts(list, 0)[0], "Склад");
  EXPECT_EQ(RowTexts(list, 1)[0], "Yard");
  EXPECT_TRUE(ok->isEnabled());
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(store_.GetCount(), 4);
  EXPECT_EQ(FileBytes(), fileBefore_);
  // Opened again, it starts from the store; a delete and OK saves.
  dlg.show();
  EXPECT_EQ(list->topLevelItemCount(), 4);
  EXPECT_FALSE(ok->isEnabled());
  ClickRow(list, 1);
  DeleteSelectedRows(list);
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  const CBookmarkItem address{kAddress, kAddress};
  const std::vector<CBookmarkItem> expected{{u"Entrance", kEntrance}, kYard, address};
  EXPECT_EQ(test::Items(store_), expected);
  EXPECT_EQ(ItemsIn(dir_.path()), expected);

  // The folder gone when the user confirms: a warning says where and why, OK still
  // closes, the store keeps the change, and a save once the folder is back writes it.
  const QString gone = dir_.path() + "/gone";
  store_.SetFolder(gone.toStdU16String());
  dlg.show();
  ClickRow(list, 0);
  DeleteSelectedRows(list);
  bool ran = false;
  QString warning;
  OnNextModal<QMessageBox>([&](QMessageBox* box) {
    warning = box->text();
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    box->accept();
  }, &ran);
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(ran);
  EXPECT_EQ(warning, "The bookmarks cannot be saved to the file:\n" + gone + "/Bookmark.xml\n" +
                         QString::fromLocal8Bit(std::strerror(ENOENT)) + "\nThe change is kept while the program runs.");
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(test::Items(store_), (std::vector<CBookmarkItem>{kYard, address}));
  EXPECT_EQ(ItemsIn(dir_.path()), expected);
  ASSERT_TRUE(QDir().mkpath(gone));
  EXPECT_TRUE(SaveBookmarks(nullptr, store_));
  EXPECT_EQ(ItemsIn(gone).size(), 2u);
}

// Screenshots (X server only) in English and Russian; no control overlaps another or cuts its text.
class DialogShots : public DialogTest {
 protected:
  void TearDown() override { g_LangMgr.SetLanguage(kLangEnglishUS); }
  static void Shoot(QWidget* w, const QString& name) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const QString lang = g_LangMgr.GetLanguage() == kLangRussian ? "_ru" : "_en";
    const QString scale = qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR") ? "" : "_200";
    EXPECT_FALSE(test::SaveShot(*w, "dialog_" + name + lang + scale).isEmpty()) << name.toStdString();
    if (auto* link = w->findChild<CUrlLinkButton*>()) {  // drawn with 4 px each side, elided when short
      EXPECT_EQ(link->fontMetrics().elidedText(link->text(), Qt::ElideRight, link->width() - 8), link->text());
    }
    if (qobject_cast<CDialogEx*>(w)) test::ExpectTidy(w);
  }
  void ShootAll() {
    CUrlDlg url(store_);
    url.show();
    Shoot(&url, "url");
    url.Expand(true);
    url.Item<CEditEx>(CUrlDlg::IDC_URL)->clear();
    Shoot(&url, "url_expanded_empty");
    CBookmarkItemDlg item;
    item.m_strName = "Склад";
    item.m_strUrl = "rtsp://10.0.0.8/live";
    item.show();
    Shoot(&item, "bookmark_item");
    CBookmarkListDlg list(store_);
    list.show();
    ClickRow(list.Item<QTreeWidget>(CBookmarkListDlg::IDC_LIST), 1);
    Shoot(&list, "bookmark_list");
    // The question before a delete.
    bool ran = false;
    OnNextModal<QMessageBox>([](QMessageBox* box) {
      Shoot(box, "bookmark_delete_question");
      box->reject();
    }, &ran);
    QTest::keyClick(list.Item<QTreeWidget>(CBookmarkListDlg::IDC_LIST), Qt::Key_Delete);
    EXPECT_TRUE(ran);
  }
};

TEST_F(DialogShots, EnglishAndRussian) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "screenshots are taken on the X server";
  ShootAll();
  ASSERT_TRUE(g_LangMgr.SetLanguage(kLangRussian));
  EXPECT_EQ(CUrlDlg(store_).windowTitle(), QString::fromStdU16String(ResStr(34001)));
  ShootAll();
}

}  // namespace
}  // namespace kx
