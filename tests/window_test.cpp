// SPDX-License-Identifier: MIT
// The main window and the About box, offscreen: real clicks on the real
// widgets over files in a temporary directory.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QRawFont>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QWindow>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "about_box.h"
#include "memo_reader_text.h"
#include "reader_notice.h"
#include "designed_fonts.h"
#include "address_opener.h"
#include "error_box.h"
#include "error_box_text.h"
#include "failure.h"
#include "event_pause.h"
#include "memo_view.h"
#include "screen_text.h"
#include "qt_displays.h"
#include "tform1.h"
#include "tform1_testing.h"
#include "platform_testing.h"
#include "qt_options.h"
#include "window_command_line.h"
#include "version.h"

// The window's own classes, as its tests name them.
using morvane::Form2;
using morvane::MemoView;
using morvane::TForm1;
using morvane::TForm2;

namespace {

// Closes the About box when a check inside a timer's lambda leaves it early,
// so that a failing check cannot leave the test waiting on the box.
struct CloseAboutBoxAtEnd {
  ~CloseAboutBoxAtEnd() {
    if (Form2 != nullptr) Form2->close();
  }
};

void WriteFile(const QString& path, const std::string& bytes) {
  std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const QString& path) { return std::filesystem::exists(path.toStdString()); }

std::string ReadFile(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class Widget>
Widget* Child(QWidget* window, const char* name) {
  auto* widget = window->findChild<Widget*>(QString::fromLatin1(name));
  if (widget == nullptr) qFatal("no widget %s", name);
  return widget;
}

QString MemoText(QWidget* window, const char* name) { return Child<MemoView>(window, name)->PlainText(); }

QStringList ListItems(QWidget* window) {
  QStringList items;
  auto* list = Child<QListWidget>(window, "ListBox1");
  for (int row = 0; row < list->count(); ++row) items << list->item(row)->text();
  return items;
}

double CpuSecondsOf(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
double ProcessCpuSeconds() { return CpuSecondsOf(RUSAGE_SELF); }
// The processor time of the children that have ended and been waited for.
double ChildrenCpuSeconds() { return CpuSecondsOf(RUSAGE_CHILDREN); }

// Runs `action` on the modal box that the next step opens, from the event
// loop that box runs, and records the box's caption, text and icon.
struct ModalWatcher {
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QAbstractButton*> buttons;
  bool seen = false;

  QObject timers;  // a watcher that goes takes its pending looks with it

  // Looks for the box from `delay_ms` on, every 50 ms until it is open.
  void ArmToClose(int delay_ms = 50) {
    QTimer::singleShot(delay_ms, &timers, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return ArmToClose(50);
      seen = true;
      caption = modal->windowTitle();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        text = box->text();
        icon = box->icon();
        buttons = box->buttons();
      }
      modal->close();
    });
  }
};

// Chooses "About" and lets it run: the box opens after the choice's call
// (queued), and is shown and closed before this returns.
void ChooseAbout(QAction* about) {
  about->trigger();
  QCoreApplication::processEvents();
}

// Names of the scenarios that run in a child process (see main below).
constexpr char kExitIdle[] = "--scenario-exit-idle";
// For runs whose pause is not what is tested: long enough to draw in.
constexpr int kQuickPause = 100;
constexpr char kExitDuringPause[] = "--scenario-exit-during-pause";
constexpr char kCloseDuringPause[] = "--scenario-close-during-pause";
constexpr char kPrintInkHeights[] = "--scenario-print-ink-heights";
constexpr char kPrintPlacement[] = "--scenario-print-placement";

// How far a window's frame is from being centred on `centre`.
QPoint OffCentre(const QWidget& window, const QPoint& centre) { return window.frameGeometry().center() - centre; }

// The same once the window has been placed (and framed, under a window
// manager: MORVANE_EXPECT_FRAME), however long that takes: at most 2 pixels
// off, or the last offset after 10 s.
template <class Centre>
QPoint SettledOffCentre(const QWidget& window, Centre&& centre) {
  const bool framed = qEnvironmentVariableIsSet("MORVANE_EXPECT_FRAME");
  QElapsedTimer waited;
  waited.start();
  QPoint off = OffCentre(window, centre());
  while ((std::abs(off.x()) > 2 || std::abs(off.y()) > 2 || (framed && window.frameGeometry() == window.geometry())) &&
         waited.elapsed() < 10000) {
    QTest::qWait(20);
    off = OffCentre(window, centre());
  }
  return off;
}

// The rows of a button's caption that hold dark pixels, in device pixels:
// its frame left out.
int InkHeight(QWidget* button) {
  const QImage image = button->grab().toImage();
  const int inset = static_cast<int>(4 * image.devicePixelRatio());
  int first = -1;
  int last = -1;
  for (int y = inset; y < image.height() - inset; ++y) {
    for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) {
      if (qGray(image.pixel(x, y)) < 96) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

// The width and height of the ink of `text` drawn in `font`, at 1x.
QSize InkSize(const QFont& font, const QString& text) {
  QImage image(400, 80, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(10, 50, text);
  painter.end();
  QRect ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink.size();
}

// The darkness of a widget's drawing: the sum over its pixels of how much
// darker than white each is.
int64_t Ink(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  int64_t ink = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) ink += 255 - qGray(image.pixel(x, y));
  }
  return ink;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    previous_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
  }
  void cleanup() {
    QDir::setCurrent(previous_);
    QDir(dir_.path()).removeRecursively();
    QDir().mkpath(dir_.path());
  }

  void StartsNarrowWithEverythingEmpty() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Morvane"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Brintox Morvane ver. 1.05 beta"));
    // The designed caption names the version the build has.
    QCOMPARE(form.windowTitle(), QStringLiteral("Brintox Morvane ver. ") + QString::fromUtf8(morvane::kProgramVersion));
    QCOMPARE(form.size(), form.LayoutSize(false));
    QCOMPARE(form.width(), 312);
    QCOMPARE(form.centralWidget()->height(), 279);
    QCOMPARE(form.minimumSize(), form.maximumSize());  // not resizable
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!Child<QPushButton>(&form, "Button1")->isEnabled());
    for (const char* memo : {"Memo1", "Memo2", "Memo3", "Memo4"}) QVERIFY(MemoText(&form, memo).isEmpty());
    QVERIFY(Child<QLabel>(&form, "Label1")->text().isEmpty());
    QVERIFY(Child<QLabel>(&form, "Label2")->text().isEmpty());
    QCOMPARE(Child<QListWidget>(&form, "ListBox1")->count(), 0);
    for (const char* hidden : {"Memo2", "Memo4", "Image1"}) QVERIFY(!Child<QWidget>(&form, hidden)->isVisible());
    QCOMPARE(Child<QPushButton>(&form, "Button3")->text(), QStringLiteral("Show files"));
    QCOMPARE(Child<QPushButton>(&form, "Button1")->text(), QStringLiteral("Convert --->"));
    QCOMPARE(Child<QPushButton>(&form, "Button2")->text(), QStringLiteral("Exit"));
    QCOMPARE(Child<QCheckBox>(&form, "CheckBox1")->text(), QStringLiteral("Show results"));
    QCOMPARE(Child<QWidget>(&form, "Memo2")->geometry(), QRect(344, 56, 337, 217));
    QCOMPARE(Child<QWidget>(&form, "Image1")->size(), QSize(160, 50));
    QCOMPARE(Child<QLabel>(&form, "Image1")->pixmap().size(), QSize(160, 50));
    QCOMPARE(Child<QWidget>(&form, "Image1")->cursor().shape(), Qt::PointingHandCursor);
    auto* menu_bar = Child<QMenuBar>(&form, "MainMenu1");
    QCOMPARE(menu_bar->actions().size(), 1);
    QCOMPARE(menu_bar->actions().front()->text(), QStringLiteral("About"));
    QVERIFY(menu_bar->actions().front()->menu() == nullptr);
  }

  void TabOrderFollowsTheDesign() {
    TForm1 form;
    // The designed order, then the link (the logo) after it.
    const char* const order[] = {"Button1", "Memo1", "Memo2", "ListBox1", "Memo3",
                                 "Button2", "Memo4", "CheckBox1", "Button3", "Image1"};
    for (size_t i = 0; i < std::size(order); ++i) {
      QWidget* next = Child<QWidget>(&form, order[i])->nextInFocusChain();
      QWidget* expected = Child<QWidget>(&form, order[(i + 1) % std::size(order)]);
      // Widgets without focus of their own (labels) may stand in between.
      while (next != expected && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
      QCOMPARE(next->objectName(), expected->objectName());
    }
  }

  void LayoutSwitchKeepsContentsAndTheTopLeftCorner() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPoint corner = form.pos();
    auto* check_box = Child<QCheckBox>(&form, "CheckBox1");
    Child<MemoView>(&form, "Memo2")->SetText("kept");
    QTest::mouseClick(check_box, Qt::LeftButton);
    QCOMPARE(form.size(), form.LayoutSize(true));
    QCOMPARE(form.width(), 687);
    QCOMPARE(form.pos(), corner);
    for (const char* shown : {"Memo2", "Memo4", "Image1"}) QVERIFY(Child<QWidget>(&form, shown)->isVisible());
    QTest::mouseClick(check_box, Qt::LeftButton);
    QCOMPARE(form.size(), form.LayoutSize(false));
    QVERIFY(!Child<QWidget>(&form, "Memo2")->isVisible());
    QCOMPARE(MemoText(&form, "Memo2"), QStringLiteral("kept"));
  }

  void ShowFilesThenConvertThroughClicks() {
    WriteFile("b.aqi", "h\r1,2,3\r");
    WriteFile("a.aqi", "h\rxy");  // rejected
    WriteFile("c.AQI", "h\r\xe9t\xe9,x,y\r");
    TForm1 form;
    constexpr int kShortPause = 200;
    morvane::TForm1TestApi::SetPause(form, kShortPause);
    form.show();
    QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);
    QCOMPARE(ListItems(&form), (QStringList{"A.AQI", "B.AQI", "C.AQI"}));
    QCOMPARE(MemoText(&form, "Memo1"), QStringLiteral("3 \".aqi\" files"));
    QVERIFY(Child<QPushButton>(&form, "Button1")->isEnabled());

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
    QVERIFY(clock.elapsed() >= 2 * kShortPause);  // a pause after each written file
    QCOMPARE(MemoText(&form, "Memo1"), QString());
    QCOMPARE(MemoText(&form, "Memo3"), QStringLiteral("A.AQI"));
    QCOMPARE(MemoText(&form, "Memo4"), QStringLiteral("B.txt\nC.txt"));
    QCOMPARE(MemoText(&form, "Memo2"), QString::fromLatin1("C,I,20\xe9t\xe9,x00,y"));
    QCOMPARE(Child<QLabel>(&form, "Label1")->text(), QStringLiteral("Errors in 1 files"));
    QCOMPARE(Child<QLabel>(&form, "Label2")->text(), QStringLiteral("3/3  done"));
    // Labels grow with their text.
    auto* label1 = Child<QLabel>(&form, "Label1");
    QVERIFY(label1->width() >= label1->fontMetrics().horizontalAdvance(label1->text()));
    std::ifstream c_txt("C.txt", std::ios::binary);
    QCOMPARE(std::string(std::istreambuf_iterator<char>(c_txt), {}), std::string("C,I,20\xe9t\xe9,x00,y\r\n"));
    QVERIFY(Exists("B.txt"));
    QVERIFY(!Exists("A.txt"));
  }

  void AFailureIsShownInTheErrorBox() {
    TForm1 form;
    form.show();
    ModalWatcher watcher;
    watcher.ArmToClose();
    QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);
    QVERIFY(watcher.seen);
    QCOMPARE(watcher.caption, QStringLiteral("Morvane"));
    QCOMPARE(watcher.text, QStringLiteral("In Morvane`s directory \"") + QDir::currentPath() +
                               QStringLiteral("\" there are no \".aqi\" files."));
    QCOMPARE(watcher.icon, QMessageBox::Critical);
    QCOMPARE(watcher.buttons.size(), 1);
    QCOMPARE(ListItems(&form), QStringList{QString()});
    QVERIFY(!Child<QPushButton>(&form, "Button1")->isEnabled());

    // The empty entry then stops a run with an I/O error.
    Child<QPushButton>(&form, "Button1")->setEnabled(true);
    ModalWatcher second_watcher;
    second_watcher.ArmToClose();
    QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
    QCOMPARE(second_watcher.text, QStringLiteral("File not found."));
  }

  // The memos' copy serves the display only: a temporary folder that fails
  // never stops the conversion; the user is told once, after the run.
  void AMemoThatCannotKeepItsTextNeverStopsTheRun() {
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", "/nonexistent-morvane-folder");
    std::string content = "h\r\n";
    while (content.size() < (12u << 20)) content += "261215,1200,23.5,45.1,1013.2\r\n";
    WriteFile("big.aqi", content);
    WriteFile("small.aqi", "h\rabc");
    TForm1 form;
    morvane::TForm1TestApi::SetPause(form, kQuickPause);
    form.show();
    QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);
    ModalWatcher watcher;
    watcher.ArmToClose();
    QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
    if (saved.isNull()) {
      qunsetenv("TMPDIR");
    } else {
      qputenv("TMPDIR", saved);
    }
    QVERIFY(watcher.seen);
    QCOMPARE(watcher.text, QStringLiteral("The converted lines could not all be shown: the temporary folder "
                                          "\"/nonexistent-morvane-folder\" gives \"File not found\""));  // no full stop after a quote
    QCOMPARE(MemoText(&form, "Memo4"), QStringLiteral("BIG.txt\nSMALL.txt"));
    QCOMPARE(Child<QLabel>(&form, "Label1")->text(), QStringLiteral("No errors found"));
    QVERIFY(std::filesystem::file_size("BIG.txt") > content.size());
    QCOMPARE(ReadFile("SMALL.txt"), std::string("SMALL,I,20abc\r\n"));
    std::filesystem::remove("big.aqi");
    std::filesystem::remove("small.aqi");
    std::filesystem::remove("BIG.txt");
    std::filesystem::remove("SMALL.txt");
  }


  // A memo whose scratch file cannot be read while it draws, takes a key or
  // answers a reader is emptied, and says so once, after the handler.
  void AMemoWhoseScratchFileFailsIsEmptiedAndSaysSoOnce() {
    std::string text;
    while (text.size() < (10u << 20)) text += "261215,1200,23.5,45.1,1013.2\r\n";  // beyond memory: in its file
    const std::vector<std::pair<const char*, std::function<void(MemoView&)>>> triggers = {
        {"drawing", [](MemoView& memo) { memo.repaint(); }},
        {"keys", [](MemoView& memo) {
           // Page by page, past the lines drawn so far (the last ones are still in memory).
           for (int page = 0; page < 50; ++page) QTest::keyClick(&memo, Qt::Key_PageDown);
         }},
        {"a reader", [](MemoView& memo) {
           QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&memo);
           QVERIFY(reader != nullptr && reader->textInterface() != nullptr);
           QCOMPARE(reader->textInterface()->text(0, 10), QString());
         }},
    };
    for (const auto& [what, trigger] : triggers) {
      MemoView memo;
      memo.resize(200, 100);
      memo.show();
      QVERIFY(QTest::qWaitForWindowExposed(&memo));
      memo.SetText(text);
      QVERIFY2(memo.LineCount() > 300000, what);
      int failed_reads = 0;
      morvane::SetScratchReadFaultForTesting([&] {
        ++failed_reads;
        return EIO;
      });
      ModalWatcher watcher;
      watcher.ArmToClose();
      trigger(memo);
      QVERIFY2(failed_reads > 0, what);
      QVERIFY2(QApplication::activeModalWidget() == nullptr, "no box inside the handler");
      QTRY_VERIFY2(watcher.seen, what);
      QCOMPARE(watcher.text, QStringLiteral("I/O error 5."));
      // A second box would open from a zero timer, as the first did: the
      // events that follow the key and the drawing hold it if there is one.
      ModalWatcher none;
      none.ArmToClose(0);
      memo.repaint();
      QTest::keyClick(&memo, Qt::Key_Down);
      for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
      morvane::SetScratchReadFaultForTesting({});
      QVERIFY2(!none.seen, "told once");
      QCOMPARE(memo.LineCount(), 0);
      QCOMPARE(memo.PlainText(), QString());
    }
  }

  void CommandsChosenDuringAPauseRunAfterTheRunInOrder() {
    WriteFile("a.aqi", "h\rabc");
    WriteFile("b.aqi", "h\rdef");
    TForm1 form;
    form.show();
    QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);
    bool clicked_during_pause = false;
    QTimer::singleShot(300, [&] {
      clicked_during_pause = true;
      WriteFile("c.aqi", "h\rghi");
      QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);  // Convert
      QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);  // Show files
      QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);  // Convert again: once only
      // Neither ran yet: no nested run, no new listing.
      QCOMPARE(ListItems(&form).size(), 2);
    });
    QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
    QVERIFY(clicked_during_pause);
    // The held-back Convert ran over the old list, then Show files listed c.
    QCOMPARE(MemoText(&form, "Memo4"), QStringLiteral("A.txt\nB.txt\nA.txt\nB.txt"));
    QCOMPARE(ListItems(&form), (QStringList{"A.AQI", "B.AQI", "C.AQI"}));
    QCOMPARE(MemoText(&form, "Memo1"), QStringLiteral("3 \".aqi\" files"));
  }

  void CommandsHeldBackAreDroppedWhenTheRunFails() {
    WriteFile("a.aqi", "h\rabc");
    WriteFile("b.aqi", "h\rdef");
    TForm1 form;
    form.show();
    QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);
    ModalWatcher watcher;
    QTimer::singleShot(300, [&] {
      std::filesystem::remove("b.aqi");
      QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);
      watcher.ArmToClose(1500);
    });
    QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
    QCOMPARE(watcher.text, QStringLiteral("File not found."));
    QCOMPARE(MemoText(&form, "Memo1"), QString());  // the held-back Show files did not run
    QCOMPARE(ListItems(&form).size(), 2);
  }

  void AModalBoxOpenedDuringThePauseHoldsTheRun() {
    WriteFile("a.aqi", "h\rabc");
    WriteFile("b.aqi", "h\rdef");
    TForm1 form;
    form.show();
    QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);
    bool b_written_while_open = true;
    QTimer::singleShot(200, [&] {
      QTimer::singleShot(2500, [&] {  // well past the pause's end
        const CloseAboutBoxAtEnd closer;
        b_written_while_open = Exists("b.txt") || Exists("B.txt");
        QVERIFY(Form2 != nullptr);
        Form2->close();
      });
      ChooseAbout(Child<QMenuBar>(&form, "MainMenu1")->actions().front());
    });
    QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
    QVERIFY(!b_written_while_open);
    QVERIFY(Exists("B.txt"));
  }

  void PauseLastsTheFullTimeIdleAndResponsive() {
    morvane::EventPause pause;
    bool event_handled = false;
    QTimer::singleShot(100, [&] { event_handled = true; });
    // A timer due after the pause's end fires after the pause returns,
    // however late both are on a busy machine.
    bool overran = false;
    QTimer after_the_end;  // stopped with the test if it has not fired
    after_the_end.setSingleShot(true);
    after_the_end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&after_the_end, &QTimer::timeout, [&] { overran = true; });
    after_the_end.start(2000);
    const double cpu_before = ProcessCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(pause.PauseWithEvents(1500));
    const qint64 elapsed = clock.elapsed();
    const double cpu = ProcessCpuSeconds() - cpu_before;
    QVERIFY(event_handled);
    qInfo("pause of %lld ms used %.1f ms of processor time (%.2f%% of one core)", static_cast<long long>(elapsed),
          cpu * 1000, 100 * cpu / (static_cast<double>(elapsed) / 1000));
    QVERIFY2(elapsed >= 1500, qPrintable(QString::number(elapsed)));
    QVERIFY2(!overran, "the pause went on past a timer due after its end");
    QVERIFY2(cpu < 0.05 * 1.5, qPrintable(QString("CPU %1 s").arg(cpu)));

    // Stopped, it ends before a timer due well before its own end: timers
    // fire in the order they are due, however busy the machine is.
    bool went_on = false;
    QTimer::singleShot(100, Qt::PreciseTimer, [&] { pause.Stop(); });
    QTimer long_after_the_stop;
    long_after_the_stop.setSingleShot(true);
    long_after_the_stop.setTimerType(Qt::PreciseTimer);
    QObject::connect(&long_after_the_stop, &QTimer::timeout, [&] { went_on = true; });
    long_after_the_stop.start(1000);
    QVERIFY(!pause.PauseWithEvents(1500));
    QVERIFY2(!went_on, "the stopped pause went on");
  }

  void BytesLookTheSameInEveryDisplay() {
    QCOMPARE(morvane::ToScreenText("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"));
    QCOMPARE(morvane::ToScreenText("caf\xe9"), QString::fromLatin1("caf\xe9"));
    // Each line is decoded on its own: one Latin-1 line leaves a UTF-8 one.
    QCOMPARE(morvane::ToScreenText("\xc3\xa9\r\n\xe9\r\n"), QString::fromUtf8("\xc3\xa9\n\xc3\xa9"));
    // Control characters show as the middle dot, as in the native window: NUL,
    // a CR alone, C1 controls of a Latin-1 line; a CR LF ends a line.
    QCOMPARE(morvane::ToScreenText(std::string_view("a\0b", 3)), QString::fromUtf8("a\xc2\xb7" "b"));
    QCOMPARE(morvane::ToScreenText("a\rb\x01\x85\r\nc\n"), QString::fromUtf8("a\xc2\xb7" "b\xc2\xb7\xc2\xb7\nc\xc2\xb7"));

    WriteFile("\xc3\xa9t\xc3\xa9.aqi", "h\rabc");
    TForm1 form;
    morvane::TForm1TestApi::SetPause(form, kQuickPause);
    QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
    const QString stem = QString::fromUtf8("\xc3\xa9T\xc3\xa9");
    QCOMPARE(ListItems(&form), QStringList{stem + ".AQI"});
    QCOMPARE(MemoText(&form, "Memo4"), stem + ".txt");
    QCOMPARE(MemoText(&form, "Memo2"), stem + ",I,20abc");
  }

  void ShowsSixtyFiveThousandLinesQuickly() {
    std::string content = "header\r\n";
    for (int i = 0; i < 65535 - 1; ++i) content += "261215," + std::to_string(1000 + i % 1000) + ",23.5,45.1,7\r\n";
    WriteFile("big.aqi", content);
    TForm1 form;
    morvane::TForm1TestApi::SetPause(form, kQuickPause);
    form.show();
    QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);
    QTest::mouseClick(Child<QCheckBox>(&form, "CheckBox1"), Qt::LeftButton);  // Memo2 in view
    auto* memo2 = Child<MemoView>(&form, "Memo2");
    QElapsedTimer clock;
    qint64 shown_after = -1;
    double cpu_before = 0;
    double cpu_to_show = -1;  // the processor time it took: what the machine's load leaves alone
    // The lines are on screen once Memo2 has been painted with them, in the
    // pause that follows the written file.
    struct PaintWatcher : QObject {
      std::function<void()> painted;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted();
        return false;
      }
    } watcher;
    watcher.painted = [&] {
      if (shown_after < 0 && memo2->LineCount() == 65534) {
        shown_after = clock.elapsed();
        cpu_to_show = ProcessCpuSeconds() - cpu_before;
      }
    };
    memo2->viewport()->installEventFilter(&watcher);
    cpu_before = ProcessCpuSeconds();
    clock.start();
    QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
    QVERIFY(shown_after >= 0);
    qInfo("65,535 lines converted and shown in %lld ms, %.0f ms of processor time", static_cast<long long>(shown_after),
          cpu_to_show * 1000);
#ifndef MORVANE_SANITIZED
    QVERIFY2(cpu_to_show < 0.3, qPrintable(QString::number(cpu_to_show)));
#endif
    QCOMPARE(memo2->LineText(0), QStringLiteral("BIG,I,20261215,100000,23.5,45.1,7"));
  }

  void MemoHasACaretThatScrollsSidewaysAndSelectsByCharacter() {
    TForm1 form;
    form.show();
    QTest::mouseClick(Child<QCheckBox>(&form, "CheckBox1"), Qt::LeftButton);
    auto* memo = Child<MemoView>(&form, "Memo2");
    const std::string long_line = "STEM,I,20" + std::string(300, 'x') + "END";
    memo->SetText(long_line + "\r\nshort\r\nlast line\r\n");
    // The first row is drawn across the whole memo, whatever the face.
    const QImage drawn = memo->viewport()->grab().toImage();
    int rightmost_ink = -1;
    for (int y = 0; y < memo->fontMetrics().lineSpacing() + 2; ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        if (qGray(drawn.pixel(x, y)) < 96) rightmost_ink = std::max(rightmost_ink, x);
      }
    }
    QVERIFY2(rightmost_ink > drawn.width() * 3 / 4, qPrintable(QString::number(rightmost_ink)));
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End);
    QCOMPARE(memo->caret(), (MemoView::Position{0, 312}));
    QVERIFY(memo->FirstVisibleColumn() > 200);  // scrolled sideways to the caret
    QTest::keyClick(memo, Qt::Key_Home);
    QCOMPARE(memo->FirstVisibleColumn(), 0);
    for (int i = 0; i < 5; ++i) QTest::keyClick(memo, Qt::Key_Right);
    for (int i = 0; i < 3; ++i) QTest::keyClick(memo, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(memo->SelectedText(), QStringLiteral("I,2"));
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("I,2"));
    QTest::keyClick(memo, Qt::Key_Down);  // the column is kept within the shorter line
    QCOMPARE(memo->caret(), (MemoView::Position{1, 5}));
    QTest::keyClick(memo, Qt::Key_Right);  // past the end of a line: the next one
    QCOMPARE(memo->caret(), (MemoView::Position{2, 0}));
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(memo->SelectedText(), QString::fromStdString(long_line) + QStringLiteral("\nshort\n"));
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(memo->caret(), (MemoView::Position{2, 9}));
    // Ctrl+Left and Ctrl+Right move by words, as Qt's text views do.
    QTest::keyClick(memo, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(memo->caret(), (MemoView::Position{2, 5}));
    QTest::keyClick(memo, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(memo->SelectedText(), QStringLiteral("last "));
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(memo->caret(), (MemoView::Position{0, 4}));  // "STEM"
    QTest::keyClick(memo, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(memo->caret(), (MemoView::Position{0, 5}));  // ","
    // A click puts the caret where it points; Shift+wheel and a horizontal
    // wheel scroll sideways by columns.
    const int row = memo->fontMetrics().lineSpacing();
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(2, 2 + row / 2));
    QCOMPARE(memo->caret(), (MemoView::Position{0, 0}));
    QWheelEvent shift_wheel(QPointF(10, 10), memo->viewport()->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120),
                            Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo->viewport(), &shift_wheel);
    QCOMPARE(memo->FirstVisibleColumn(), 3);
    QWheelEvent sideways(QPointF(10, 10), memo->viewport()->mapToGlobal(QPointF(10, 10)), {}, QPoint(-240, 0),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo->viewport(), &sideways);
    QCOMPARE(memo->FirstVisibleColumn(), 9);
  }

  // Run by CTest as its own heavy test (window_big_files), outside the
  // sanitizer build: files of a GiB in the window.
  // "Show files" over a big folder: the time grows with the number of
  // names times its logarithm at most, not with its square.
  void ShowFilesOverManyNamesGrowsNoFasterThanNLogN() {
    if (qEnvironmentVariableIsEmpty("MORVANE_HEAVY")) QSKIP("heavy: run as window_many_names (ctest -L heavy)");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* list = Child<QListWidget>(&form, "ListBox1");
    const auto seconds_to_list = [&](int count) {
      for (int i = list->count(); i < count; ++i) {
        // In the order the folder keeps them, which is not the list's.
        std::ofstream(QStringLiteral("f%1.aqi").arg(i, 6, 10, QLatin1Char('0')).toStdString());
      }
      // Processor time, which other work on the machine leaves alone.
      double best = 1e9;
      for (int attempt = 0; attempt < 2; ++attempt) {
        const double before = ProcessCpuSeconds();
        QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);
        QCoreApplication::processEvents();  // its layout and painting too
        best = std::min(best, ProcessCpuSeconds() - before);
      }
      [&] { QCOMPARE(list->count(), count); }();
      return best;
    };
    const double small = seconds_to_list(50000);
    const double large = seconds_to_list(200000);
    const double ratio = large / small;
    qInfo("Show files: 50,000 names %.3f s, 200,000 names %.3f s: %.2fx (n log n: %.2fx, n squared: 16x)", small,
          large, ratio, 4 * std::log(200000.0) / std::log(50000.0));
    QVERIFY2(ratio < 8, qPrintable(QString::number(ratio)));
  }

  void BigFilesTakeBoundedMemoryAndLittleMoreTimeThanTheBatchTool() {
    if (qEnvironmentVariableIsEmpty("MORVANE_HEAVY")) QSKIP("heavy: run as window_big_files (ctest -L heavy)");
    struct BigFile {
      const char* name;
      std::function<void(std::ofstream&)> write;
    };
    // Smallest first: the peak memory given for each is the process's so far.
    const auto lines = [](int count) {
      return [count](std::ofstream& out) {
        out << "h\r\n";
        for (int i = 0; i < count; ++i) out << "261215," << 1000 + i % 1000 << ",23.5,45.1,1013.2\r\n";
      };
    };
    const BigFile files[] = {
        {"65,535 lines", lines(65534)},
        {"2,000,000 lines", lines(2000000)},
        {"one 256 MB line", [](std::ofstream& out) {
           out << "h\r";
           const std::string piece(1 << 20, 'x');
           for (int i = 0; i < 256; ++i) out << piece;
         }},
        {"one 1 GiB line", [](std::ofstream& out) {
           out << "h\r";
           const std::string piece(1 << 20, 'x');
           for (int i = 0; i < 1024; ++i) out << piece;
         }},
        {"1 GiB of short lines", [](std::ofstream& out) {
           out << "h\r\n";
           std::string piece;
           while (piece.size() < (1 << 20)) piece += "261215,1200,23.5,45.1,1013.2\r\n";
           for (int i = 0; i < 1024; ++i) out << piece;
         }},
    };
    const QString batch_tool = QFileInfo(QStringLiteral(MORVANE_WINDOW_PATH)).absolutePath() + QStringLiteral("/morvane-convert");
    for (const BigFile& file : files) {
      {
        std::ofstream out("big.aqi", std::ios::binary | std::ios::trunc);
        file.write(out);
      }
      // Both replace an existing output, which each flushes to disk first.
      // Their processor times are compared (the tool's second run's, its
      // output then present as the window's is): the wall times follow the
      // disk and the machine's other work. Each starts with nothing waiting
      // to be written: data left dirty before a run (the input just made)
      // sets the system's flushing threads going, and the part of the
      // output they write is then not charged to the run's own flush.
      QElapsedTimer clock;
      qint64 tool_ms = 0;
      double tool_cpu = 0;
      for (int run = 0; run < 2; ++run) {
        ::sync();
        const double children_before = ChildrenCpuSeconds();
        clock.start();
        QProcess tool;
        tool.setStandardOutputFile(QProcess::nullDevice());
        tool.start(batch_tool, {});
        QVERIFY(tool.waitForFinished(300000));
        tool_ms = clock.elapsed();
        tool_cpu = ChildrenCpuSeconds() - children_before;
      }
      TForm1 form;
      morvane::TForm1TestApi::SetPause(form, kQuickPause);
      form.show();
      QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);
      auto* memo2 = Child<MemoView>(&form, "Memo2");
      qint64 window_ms = -1;
      double window_cpu = -1;
      ::sync();
      const double cpu_before = ProcessCpuSeconds();
      clock.restart();
      // The conversion ends where the pause begins: Label2 is set then.
      QObject watcher;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, &watcher, [&] {
        if (window_ms < 0 && !Child<QLabel>(&form, "Label2")->text().isEmpty()) {
          window_ms = clock.elapsed();
          window_cpu = ProcessCpuSeconds() - cpu_before;
        }
      });
      poll.start(5);
      QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
      poll.stop();
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      const double peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
      qInfo("%s: batch tool %lld ms (%.0f ms of processor time), window %lld ms (%.0f ms) beyond the pause: "
            "%.2fx the tool's processor time; window peak memory %.0f MB",
            file.name, static_cast<long long>(tool_ms), tool_cpu * 1000, static_cast<long long>(window_ms),
            window_cpu * 1000, window_cpu / std::max(tool_cpu, 1e-3), peak_mb);
      QVERIFY(window_ms > 0);
      QVERIFY2(peak_mb < 100, qPrintable(QString::number(peak_mb)));
      // Measured at 1.2x to 2.0x, and 5.2x for 1 GiB of short lines, where
      // the window also writes the memo's private copy of the converted
      // lines (as much again as the output) and indexes them. This bound,
      // with 50 ms for the window's own start of a run, still catches a
      // window that does much more than convert and show, such as a system
      // call for each line.
      QVERIFY2(window_cpu <= tool_cpu * 8 + 0.05,
               qPrintable(QStringLiteral("%1 s against %2 s of processor time").arg(window_cpu).arg(tool_cpu)));
      QVERIFY(memo2->LineCount() > 0);
      // Copying more than 64 MB at once is refused instead of filling the
      // memory.
      if (static_cast<uint64_t>(QFileInfo(QStringLiteral("BIG.txt")).size()) > MemoView::kCopyLimit) {
        memo2->setFocus();
        QTest::keyClick(memo2, Qt::Key_A, Qt::ControlModifier);
        ModalWatcher refusal;
        refusal.ArmToClose();
        QTest::keyClick(memo2, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(refusal.text, QStringLiteral("The selection is too large to copy: more than 64 MB."));
      }
      // Every memo operation answers at once and in bounded memory, however
      // long the lines: caret moves, selections, painting, copying a part of
      // a long line (its selected bytes count, not the line's), and what a
      // screen reader asks.
      memo2->setFocus();
      qint64 slowest_ms = 0;
      const auto timed = [&](const char* what, const std::function<void()>& operation) {
        clock.restart();
        operation();
        memo2->viewport()->grab();  // painted as it now is
        const qint64 ms = clock.elapsed();
        qInfo("%s: %s in %lld ms", file.name, what, static_cast<long long>(ms));
        slowest_ms = std::max(slowest_ms, ms);
      };
      timed("Ctrl+End", [&] { QTest::keyClick(memo2, Qt::Key_End, Qt::ControlModifier); });
      timed("Shift+Home", [&] { QTest::keyClick(memo2, Qt::Key_Home, Qt::ShiftModifier); });
      timed("End", [&] { QTest::keyClick(memo2, Qt::Key_End); });
      timed("Shift+Left x10, Ctrl+C", [&] {
        for (int i = 0; i < 10; ++i) QTest::keyClick(memo2, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(memo2, Qt::Key_C, Qt::ControlModifier);
      });
      QCOMPARE(QApplication::clipboard()->text().size(), 10);
      timed("Ctrl+Shift+Home", [&] { QTest::keyClick(memo2, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier); });
      timed("a drag across the view", [&] {
        QTest::mousePress(memo2->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        QMouseEvent move(QEvent::MouseMove, QPointF(memo2->viewport()->width() - 4, memo2->viewport()->height() - 4),
                         memo2->viewport()->mapToGlobal(QPointF(memo2->viewport()->width() - 4, 4)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(memo2->viewport(), &move);
        QTest::mouseRelease(memo2->viewport(), Qt::LeftButton, {}, QPoint(memo2->viewport()->width() - 4, 4));
      });
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo2);
      QAccessibleTextInterface* reader = accessible->textInterface();
      timed("a screen reader's questions", [&] {
        QTest::keyClick(memo2, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        // The whole text's offsets, a question capped at 1 Mi characters.
        const int count = reader->characterCount();
        QVERIFY2(count > 1000000, qPrintable(QString::number(count)));
        QCOMPARE(reader->text(0, count).size(), std::min(count, 1 << 20));
        QCOMPARE(reader->cursorPosition(), count);
        int line_start = -1;
        int line_end = -1;
        QVERIFY(!reader->textAtOffset(count - 1, QAccessible::LineBoundary, &line_start, &line_end).isEmpty());
        QVERIFY(line_end == count && line_start < count);
        int start = -1;
        int end = -1;
        reader->selection(0, &start, &end);
        QVERIFY(start <= end && end <= count);
        QVERIFY(reader->cursorPosition() <= count);
        QVERIFY(accessible->text(QAccessible::Value).size() <= count);
      });
      getrusage(RUSAGE_SELF, &usage);
      const double operations_peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
      qInfo("%s: slowest memo operation %lld ms, peak memory %.0f MB", file.name, static_cast<long long>(slowest_ms),
            operations_peak_mb);
      QVERIFY2(operations_peak_mb < 100, qPrintable(QString::number(operations_peak_mb)));
      // 0.5 s is the goal (see the figures printed); twice that leaves room
      // for a loaded machine.
      QVERIFY2(slowest_ms < 1000, qPrintable(QString::number(slowest_ms)));
      std::filesystem::remove("big.aqi");
      std::filesystem::remove("BIG.txt");
    }
  }

  void MemoIndexesLinesWhateverThePiecesAndCopiesThem() {
    MemoView memo;
    memo.resize(200, 100);
    memo.show();
    memo.Append("first\r");
    memo.Append("\nsec");  // a CR LF split between two appends is one line end
    memo.Append("ond\r\n\r\nlast");
    QCOMPARE(memo.LineCount(), 4);
    QCOMPARE(memo.LineText(1), QStringLiteral("second"));
    QCOMPARE(memo.LineText(2), QString());
    QCOMPARE(memo.PlainText(), QStringLiteral("first\nsecond\n\nlast"));
    memo.Append("\r\n");
    QCOMPARE(memo.LineCount(), 4);  // the final line end adds no empty line

    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("first\nsecond\n\nlast"));

    memo.SetText("x\r\n");
    QCOMPARE(memo.LineCount(), 1);
    memo.Clear();
    QCOMPARE(memo.LineCount(), 0);
    QCOMPARE(memo.PlainText(), QString());
  }

  // Run as window_clipboard, on a virtual X display: what a memo copies is
  // offered under every target X11 clients ask for, and read by xclip as
  // a terminal or a GTK program reads it.
  void CopyReachesEveryX11Client() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("run as window_clipboard, on an X display");
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) QFAIL("xclip is missing");
    MemoView memo;
    memo.resize(200, 100);
    memo.show();
    memo.Append("STATION17,I,20261215,120000,23.5\r\nlast line\r\n");
    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    const QByteArray expected("STATION17,I,20261215,120000,23.5\nlast line");
    QCOMPARE(QApplication::clipboard()->text().toUtf8(), expected);
    const QStringList targets{QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"), QStringLiteral("TEXT"),
                              QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8"), QString()};
    for (const QString& target : targets) {
      QProcess xclip;
      QStringList arguments{QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")};
      if (!target.isEmpty()) arguments << QStringLiteral("-t") << target;
      xclip.start(QStringLiteral("xclip"), arguments);
      // This process answers xclip's request from its event loop meanwhile.
      QTRY_VERIFY_WITH_TIMEOUT(xclip.state() == QProcess::NotRunning, 20000);
      QCOMPARE(xclip.exitCode(), 0);
      QCOMPARE(xclip.readAllStandardOutput(), expected);
    }
  }

  void ExitEndsTheProcessWithStatusOne() {
    QCOMPARE(RunScenario(kExitIdle), 1);

    WriteFile("a.aqi", "h\rabc");
    WriteFile("b.aqi", "h\rdef");
    QCOMPARE(RunScenario(kExitDuringPause), 1);
    QVERIFY(Exists("A.txt"));
    QVERIFY(!Exists("B.txt"));  // the run did not go on
  }

  void ClosingDuringARunStopsItBetweenFilesWithStatusZero() {
    WriteFile("a.aqi", "h\rabc");
    WriteFile("b.aqi", "h\rdef");
    QCOMPARE(RunScenario(kCloseDuringPause), 0);
    QVERIFY(Exists("A.txt"));
    QVERIFY(!Exists("B.txt"));
    QCOMPARE(QDir(".").entryList(QDir::Files | QDir::Hidden).size(), 3);  // no temporary file left
  }

  void CommandLineTakesAFolderOrAFileInIt() {
    QDir().mkdir(QStringLiteral("data folder"));
    WriteFile("data folder/x.aqi", "h\rabc");
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("data folder"));
    using morvane::WindowCommandLine;
    struct Case {
      std::vector<std::string> arguments;
      WindowCommandLine::Action action;
      QString folder;
      bool choose_folder = false;
    };
    const Case cases[] = {
        {{}, WindowCommandLine::Action::kStart, {}},
        // As the desktop menu starts it, and as a file manager does.
        {{"--choose-folder"}, WindowCommandLine::Action::kStart, {}, true},
        {{"--choose-folder", "data folder/x.aqi"}, WindowCommandLine::Action::kStart, folder, true},
        {{"--choose"}, WindowCommandLine::Action::kStart, {}, true},
        {{"--choose-folder=x"}, WindowCommandLine::Action::kRefuse, {}},
        {{"data folder"}, WindowCommandLine::Action::kStart, folder},
        {{"data folder/x.aqi"}, WindowCommandLine::Action::kStart, folder},
        {{"--", "data folder"}, WindowCommandLine::Action::kStart, folder},
        {{"missing"}, WindowCommandLine::Action::kRefuse, {}},
        {{"a", "b"}, WindowCommandLine::Action::kRefuse, {}},
        {{"--bogus"}, WindowCommandLine::Action::kRefuse, {}},
        {{"-h"}, WindowCommandLine::Action::kHelp, {}},
        {{"--version"}, WindowCommandLine::Action::kVersion, {}},
        // Qt's own options are Qt's, in each of the forms it takes.
        {{"-platform", "offscreen", "data folder"}, WindowCommandLine::Action::kStart, folder},
        {{"-style=fusion", "--reverse", "data folder/x.aqi"}, WindowCommandLine::Action::kStart, folder},
        {{"--display", ":0", "-qwindowtitle", "T"}, WindowCommandLine::Action::kStart, {}},
        {{"-platformx"}, WindowCommandLine::Action::kRefuse, {}},
    };
    for (const Case& c : cases) {
      const WindowCommandLine parsed = morvane::ParseWindowCommandLine(c.arguments, kQtConventions);
      QVERIFY2(parsed.action == c.action, c.arguments.empty() ? "(none)" : c.arguments.back().c_str());
      // The folder the window then works in.
      const QString worked_in = parsed.folder.empty() ? QString() : QDir(QString::fromStdString(parsed.folder)).absolutePath();
      QCOMPARE(worked_in, c.folder);
      QCOMPARE(parsed.choose_folder, c.choose_folder);
    }
    QVERIFY(morvane::ParseWindowCommandLine({"-h"}).message.starts_with("Usage: morvane [options] [PATH]\n"));
    // A window that cannot ask for a folder neither takes nor offers it.
    QVERIFY(morvane::ParseWindowCommandLine({"--choose-folder"}).action == WindowCommandLine::Action::kRefuse);
    QVERIFY(morvane::ParseWindowCommandLine({"-h"}).message.find("choose-folder") == std::string::npos);
  }

  // The window program, started with a standard stream closed, opens the
  // null device there before anything else, so that no file it opens can
  // be taken for that stream.
  void AClosedStandardStreamIsTheNullDeviceBeforeTheWindowOpensAnyFile() {
    const QByteArray program = QByteArrayLiteral(MORVANE_WINDOW_PATH);
    for (const int closed : {0, 1, 2}) {
      const pid_t child = ::fork();
      QVERIFY(child >= 0);
      if (child == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::close(closed);
        ::execl(program.constData(), program.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      const std::string descriptor = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(closed);
      // The program's event loop is being made (it holds an eventfd) once its
      // main has begun: the closed stream must be the null device then.
      const std::string fds = "/proc/" + std::to_string(child) + "/fd";
      std::string target;
      QElapsedTimer waited;
      waited.start();
      bool started = false;
      const std::filesystem::path image = std::filesystem::canonical(program.toStdString());
      while (!started && waited.elapsed() < 20000) {
        std::error_code error;
        // Not the child before it runs the program, which holds this test's.
        if (std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", error) != image) {
          QTest::qWait(10);
          continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
          if (std::filesystem::read_symlink(entry.path(), error).string() == "anon_inode:[eventfd]") started = true;
        }
        if (!started) QTest::qWait(10);
      }
      QVERIFY(started);
      {
        std::error_code error;
        target = std::filesystem::read_symlink(descriptor, error).string();
      }
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);
      QCOMPARE(QString::fromStdString(target), QStringLiteral("/dev/null"));
    }
  }

  void TheProgramAnswersItsCommandLineAndAMissingDisplay() {
    const QString program = QStringLiteral(MORVANE_WINDOW_PATH);
    const QString batch_tool = QFileInfo(program).absolutePath() + QStringLiteral("/morvane-convert");
    const QString no_display = QStringLiteral(
                                   "morvane: there is no display to open the window on; to convert without a window, "
                                   "run %1 in the directory instead.\n")
                                   .arg(batch_tool);
    struct Case {
      QStringList arguments;
      QStringList environment;  // added to one without any display
      int status;
      QString out, err;
    };
    const Case cases[] = {
        {{QStringLiteral("--version")}, {}, 0, QStringLiteral("morvane 1.05 beta\n"), {}},
        {{QStringLiteral("--bogus")}, {}, 2, {}, QStringLiteral("morvane: unrecognized option \"--bogus\"\nTry \"morvane --help\".\n")},
        {{}, {}, 2, {}, no_display},
        {{}, {QStringLiteral("DISPLAY=:93")}, 2, {}, no_display},  // a display that does not answer
        {{QStringLiteral("-platform"), QStringLiteral("nosuchplatform")}, {}, 2, {}, {}},  // Qt's own reason, below
    };
    for (const Case& c : cases) {
      QProcess child;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(variable));
      }
      for (const QString& setting : c.environment) {
        environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
      }
      child.setProcessEnvironment(environment);
      child.start(program, c.arguments);
      QVERIFY(child.waitForFinished(20000));
      const QString what = c.arguments.join(' ') + c.environment.join(' ');
      QVERIFY2(child.exitStatus() == QProcess::NormalExit, qPrintable(what));
      QCOMPARE(child.exitCode(), c.status);
      QCOMPARE(QString::fromLocal8Bit(child.readAllStandardOutput()), c.out);
      const QString err = QString::fromLocal8Bit(child.readAllStandardError());
      if (c.arguments.contains(QStringLiteral("nosuchplatform"))) {
        // A platform that cannot start for another reason than a display:
        // Qt's words for it, not the missing display's.
        QVERIFY2(err.contains(QLatin1String("\"nosuchplatform\"")) && !err.contains(QLatin1String("no display")),
                 qPrintable(err));
        QVERIFY2(err.contains(QLatin1String("morvane: This application failed to start")), qPrintable(err));
      } else {
        QCOMPARE(err, c.err);
      }
    }
  }

  void EmptyLabelsKeepTheirDesignedSizeAndCoverNothing() {
    WriteFile("a.aqi", "h\rabc");
    TForm1 form;
    form.show();
    auto* label1 = Child<QLabel>(&form, "Label1");
    auto* label2 = Child<QLabel>(&form, "Label2");
    QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);
    bool looked = false;
    QTimer::singleShot(300, [&] {
      // The run emptied Label1 before its first file.
      looked = true;
      QCOMPARE(label1->text(), QString());
      QCOMPARE(label1->geometry(), QRect(120, 72, 3, 13));
      QVERIFY(!label1->geometry().intersects(Child<QWidget>(&form, "Memo4")->geometry()));
      QVERIFY(!label1->geometry().intersects(Child<QWidget>(&form, "Memo2")->geometry()));
      // The window is busy while the run goes on.
      QCOMPARE(form.cursor().shape(), Qt::BusyCursor);
    });
    QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
    QVERIFY(looked);
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(label1->text(), QStringLiteral("No errors found"));
    QVERIFY(label1->width() > 3);
    QCOMPARE(label2->text(), QStringLiteral("1/1  done"));
    QCOMPARE(label2->pos(), QPoint(222, 16));
    QVERIFY(label2->width() > 3);
  }

  void EnterPressesTheFocusedButtonAndFocusStartsOnTheFirstTabStop() {
    WriteFile("a.aqi", "h\rabc");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), Child<QWidget>(&form, "Memo1"));  // Convert is disabled
    auto* button3 = Child<QPushButton>(&form, "Button3");
    button3->setFocus();
    QTest::keyClick(button3, Qt::Key_Return);
    QTRY_COMPARE(ListItems(&form), QStringList{"A.AQI"});
    auto* check_box = Child<QCheckBox>(&form, "CheckBox1");
    check_box->setFocus();
    QTest::keyClick(check_box, Qt::Key_Enter);
    QTRY_VERIFY(check_box->isChecked());
    QTRY_VERIFY(Child<QWidget>(&form, "Memo2")->isVisible());
  }

  void ControlsTellScreenReadersWhatTheyAre() {
    TForm1 form;
    form.show();
    const std::pair<const char*, const char*> names[] = {
        {"Memo1", "Number of files"}, {"ListBox1", "File list"},      {"Memo3", "Rejected files"},
        {"Memo4", "Written files"},   {"Memo2", "Converted lines"},
    };
    for (const auto& [widget, name] : names) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Child<QWidget>(&form, widget));
      QVERIFY(accessible != nullptr);
      QCOMPARE(accessible->text(QAccessible::Name), QString::fromLatin1(name));
    }
    // A label's name is the text it shows; its description says what it is
    // for.
    for (const auto& [widget, purpose] : {std::pair{"Label2", "Progress"}, std::pair{"Label1", "Error summary"}}) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Child<QLabel>(&form, widget));
      QCOMPARE(accessible->text(QAccessible::Description), QString::fromLatin1(purpose));
      QCOMPARE(accessible->text(QAccessible::Name), QString());  // nothing shown yet
    }
    QLabel label;
    label.setAccessibleName(QStringLiteral("Progress"));
    morvane::QtLabelDisplay display(&label);
    display.SetText("1/3  done");
    QAccessibleInterface* label_accessible = QAccessible::queryAccessibleInterface(&label);
    QCOMPARE(label_accessible->text(QAccessible::Name), QStringLiteral("1/3  done"));
    QCOMPARE(label_accessible->text(QAccessible::Description), QStringLiteral("Progress"));
    // The memos expose their text, caret and selection.
    auto* memo2 = Child<MemoView>(&form, "Memo2");
    memo2->SetText("first line\r\nsecond\r\n");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo2);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().readOnly);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text != nullptr);
    QCOMPARE(text->characterCount(), 17);
    QCOMPARE(text->text(0, 17), QStringLiteral("first line\nsecond"));
    QCOMPARE(text->selectionCount(), 0);
    memo2->setFocus();
    QTest::keyClick(memo2, Qt::Key_A, Qt::ControlModifier);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(text->selectionCount(), 1);
    QCOMPARE(std::make_pair(start, end), std::make_pair(0, 17));
    // Its attribute runs cover the text: at any offset, the run is the
    // line's, its line end included.
    for (const auto& [offset, run] : {std::pair{0, std::pair{0, 11}}, std::pair{9, std::pair{0, 11}},
                                      std::pair{16, std::pair{11, 17}}}) {
      text->attributes(offset, &start, &end);
      QCOMPARE(std::make_pair(start, end), run);
    }
    WriteFile("a-rather-long-name-that-the-narrow-list-cuts-off.aqi", "h\rabc");
    QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);
    QCOMPARE(Child<QListWidget>(&form, "ListBox1")->item(0)->toolTip(),
             QStringLiteral("A-RATHER-LONG-NAME-THAT-THE-NARROW-LIST-CUTS-OFF.AQI"));
    QCOMPARE(Child<QWidget>(&form, "Image1")->toolTip(), QStringLiteral("https://www.brintox.example/"));
  }

  // A reader's offsets are places in the whole text, the same after the
  // view moves; it reads any line, word or character, finds where a
  // character is on the screen and what is under a point, and moves the
  // caret and selects as the keyboard would.
  void AMemoAnswersReadersInOffsetsOfItsWholeText() {
    MemoView memo;
    memo.resize(300, 120);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    std::string text;
    for (int line = 1; line <= 2000; ++line) text += "LINE," + std::to_string(line) + " of the text\r\n";
    memo.SetText(text);
    QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(&memo)->textInterface();
    const int count = reader->characterCount();
    QCOMPARE(count, static_cast<int>(text.size()) - 2 * 2000 + 2000 - 1);  // CR LF as one line end, none at the end
    int start = -1;
    int end = -1;
    QCOMPARE(reader->textAtOffset(0, QAccessible::LineBoundary, &start, &end), QStringLiteral("LINE,1 of the text\n"));
    memo.setFocus();
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(reader->characterCount(), count);
    QCOMPARE(reader->cursorPosition(), count);
    QCOMPARE(reader->textAtOffset(0, QAccessible::LineBoundary, &start, &end), QStringLiteral("LINE,1 of the text\n"));
    QCOMPARE(std::make_pair(start, end), std::make_pair(0, 19));
    QCOMPARE(reader->textAtOffset(count - 1, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("LINE,2000 of the text"));
    QCOMPARE(reader->textAtOffset(19 + 3, QAccessible::LineBoundary, &start, &end), QStringLiteral("LINE,2 of the text\n"));
    QCOMPARE(reader->textAfterOffset(0, QAccessible::LineBoundary, &start, &end), QStringLiteral("LINE,2 of the text\n"));
    QCOMPARE(reader->textBeforeOffset(19, QAccessible::LineBoundary, &start, &end), QStringLiteral("LINE,1 of the text\n"));
    QCOMPARE(reader->textAtOffset(8, QAccessible::WordBoundary, &start, &end), QStringLiteral("of "));
    QCOMPARE(std::make_pair(start, end), std::make_pair(7, 10));
    QCOMPARE(reader->textAtOffset(2, QAccessible::CharBoundary, &start, &end), QStringLiteral("N"));
    QCOMPARE(reader->text(19, 25), QStringLiteral("LINE,2"));

    // The caret and the selection set by a reader, and the view after them.
    int line_500 = 0;  // the offset where the 501st line begins
    for (int line = 1; line <= 500; ++line) line_500 += static_cast<int>(("LINE," + std::to_string(line) + " of the text").size()) + 1;
    reader->setCursorPosition(line_500 + 5);
    QCOMPARE(memo.caret().line, 500);
    QCOMPARE(memo.caret().column, 5);
    QCOMPARE(reader->cursorPosition(), line_500 + 5);
    reader->setSelection(0, 19, 25);
    QCOMPARE(reader->selectionCount(), 1);
    QCOMPARE(memo.SelectedText(), QStringLiteral("LINE,2"));
    // Where a character in view is, and what is under a point.
    const QRect shown = reader->characterRect(19 + 1);
    QVERIFY(!shown.isEmpty());
    QVERIFY(memo.viewport()->rect().contains(memo.viewport()->mapFromGlobal(shown.center())));
    QCOMPARE(reader->offsetAtPoint(shown.topLeft() + QPoint(1, 1)), 19 + 1);
    // A character out of view is where it would be drawn, past the view's
    // edges: below it for a later line, above it for an earlier one, as a
    // reader's review of the screen needs to find what is in
    // view; and never further than a bounded distance.
    const QRect viewport_rect(memo.viewport()->mapToGlobal(QPoint(0, 0)), memo.viewport()->size());
    const QRect last = reader->characterRect(count - 1);
    QVERIFY2(last.top() >= viewport_rect.bottom(), "below the view");
    QVERIFY(last.height() > 0);
    memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum());
    QVERIFY2(reader->characterRect(0).bottom() < viewport_rect.top(), "above the view");
    QVERIFY(reader->characterRect(0).top() >= viewport_rect.top() - int{1 << 16} * 64);
    QVERIFY(viewport_rect.contains(reader->characterRect(count - 1).center()));

    // Text that is not ASCII is read line by line, as shown: the same
    // offsets as the plain text's.
    memo.SetText("caf\xC3\xA9 au lait\r\nna\xC3\xAFve\r\n\xC3\xA9t\xC3\xA9");
    QCOMPARE(reader->characterCount(), static_cast<int>(memo.PlainText().size()));
    QCOMPARE(reader->text(0, reader->characterCount()), memo.PlainText());
    QCOMPARE(reader->text(3, 9), memo.PlainText().mid(3, 6));
    QCOMPARE(reader->textAtOffset(15, QAccessible::LineBoundary, &start, &end), QStringLiteral("na\u00EFve\n"));
  }

  // Where a reader is told a character is, and which character it is told
  // is under that point, agree in every face: narrow letters, wide ones and
  // advances that are fractions of a pixel, whose sum is not the sum of
  // their rounded widths.
  void AReadersCharacterBoxesAndPointsAgreeInEveryFace() {
    struct Face {
      const char* family;
      bool fractional;
    };
    const Face faces[] = {
        {"DejaVu Sans", false}, {"Liberation Sans", false}, {"Nimbus Sans", false}, {"DejaVu Sans", true}};
    std::string text;
    for (int line = 1; line <= 40; ++line) {
      text += "Iil|jf.,:;' WMmw@ LINE," + std::to_string(line) + " of the text caf\xC3\xA9\r\n";
    }
    for (const Face& face : faces) {
      const QString what = QString::fromLatin1(face.family) + (face.fractional ? " unhinted at 10.3 pt" : "");
      QFont font(QString::fromLatin1(face.family));
      if (face.fractional) {
        font.setPointSizeF(10.3);
        font.setHintingPreference(QFont::PreferNoHinting);
      }
      // Faces of two foundries are told apart as "Nimbus Sans [UKWN]".
      QVERIFY2(QFontInfo(font).family().section(QStringLiteral(" ["), 0, 0) == QString::fromLatin1(face.family),
               qPrintable(what + " is not installed (scripts/install-deps.sh test installs it)"));
      const QFontMetricsF metrics(font);
      if (face.fractional) {
        QVERIFY2(metrics.horizontalAdvance(QLatin1Char('i')) != std::round(metrics.horizontalAdvance(QLatin1Char('i'))),
                 qPrintable(what + " has whole-pixel advances"));
      }
      MemoView memo;
      memo.setFont(font);
      memo.resize(300, 120);
      memo.show();
      QVERIFY(QTest::qWaitForWindowExposed(&memo));
      memo.SetText(text);
      QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(&memo)->textInterface();
      int checked = 0;
      for (int offset = 0; offset < reader->characterCount(); ++offset) {
        const QRect box = reader->characterRect(offset);
        if (box.isEmpty()) continue;  // out of view
        for (const QPoint point : {box.center(), box.topLeft(), box.bottomRight()}) {
          // The part row at the bottom: its boxes reach below the view.
          if (!memo.viewport()->rect().contains(memo.viewport()->mapFromGlobal(point))) continue;
          QVERIFY2(reader->offsetAtPoint(point) == offset,
                   qPrintable(QStringLiteral("%1: offset %2 (%3) is at %4,%5 but the point answers %6")
                                  .arg(what)
                                  .arg(offset)
                                  .arg(reader->text(offset, offset + 1))
                                  .arg(point.x())
                                  .arg(point.y())
                                  .arg(reader->offsetAtPoint(point))));
        }
        ++checked;
      }
      QVERIFY2(checked > 100, qPrintable(what + ": too few characters in view"));
    }
  }

  void EachControlHasItsDesignedFace() {
    TForm1 form;
    form.show();
    // The 13-pixel controls in the bitmap face's 16-pixel strike, as
    // Windows draws them: each probe text's ink as wide and high as there.
    const struct {
      const char* widget;
      const char* probe;
      QSize windows_ink;
    } designed[] = {{"Memo1", "5 \".aqi\" files", {67, 13}}, {"Label2", "5/5  done", {53, 12}}};
    for (const auto& control : designed) {
      const QFont font = Child<QWidget>(&form, control.widget)->font();
      const QFontInfo info(font);
      QCOMPARE(info.family(), QStringLiteral("MS Sans Serif"));
      QCOMPARE(info.pixelSize(), 16);
      QVERIFY(QRawFont::fromFont(font).supportsCharacter(QLatin1Char('S')));
      QCOMPARE(InkSize(font, QString::fromLatin1(control.probe)), control.windows_ink);
    }
    // The window's own 11 pixels, in the 13-pixel strike, as before.
    const QFontInfo button(Child<QWidget>(&form, "Button3")->font());
    QCOMPARE(button.family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(button.pixelSize(), 13);
    TForm2 about(&form);
    for (const char* label : {"Label1", "Label2"}) {
      const QFontInfo info(Child<QWidget>(&about, label)->font());
      QCOMPARE(info.family(), QStringLiteral("Tahoma"));
      QCOMPARE(info.pixelSize(), 13);
      QVERIFY(info.bold());  // and drawn bold: AboutBoxBoldLabelsAreDrawnBold
    }
  }

  void TextsGrowWithTheScaleFactor() {
    int heights[2][2] = {};
    for (int scale = 1; scale <= 2; ++scale) {
      QProcess child;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
      child.setProcessEnvironment(environment);
      child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kPrintInkHeights)});
      QVERIFY(child.waitForFinished(20000));
      const QStringList values = QString::fromLatin1(child.readAllStandardOutput()).split(' ');
      QCOMPARE(values.size(), 2);
      heights[scale - 1][0] = values[0].toInt();
      heights[scale - 1][1] = values[1].toInt();
    }
    const auto ratio = [&](int text) { return static_cast<double>(heights[1][text]) / std::max(1, heights[0][text]); };
    const auto describe = [&](int text) {
      return QStringLiteral("ink %1 px at 1x, %2 px at 2x").arg(heights[0][text]).arg(heights[1][text]);
    };
    QVERIFY2(ratio(0) >= 1.8 && ratio(0) <= 2.2, qPrintable(describe(0)));  // "Show files"
    // "OK": at 1x in the bitmap face's 8-point strike, 9 pixels of ink, at
    // 2x in Tahoma, 16 (16 / 9).
    QVERIFY2(ratio(1) >= 1.7 && ratio(1) <= 2.2, qPrintable(describe(1)));
  }

  // On a real X server, without a window manager and under openbox.
  void WindowsOpenCentredOnX11() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) QSKIP("no Xvfb to show real windows on");
    const bool has_openbox = !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
    for (const bool with_manager : {false, true}) {
      if (with_manager && !has_openbox) {
        qWarning("openbox is not installed: placement under a window manager not checked");
        break;
      }
      QProcess server;
      server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp")});
      QVERIFY(server.waitForReadyRead(10000));
      const QString display = QStringLiteral(":") + QString::fromLatin1(server.readLine()).trimmed();
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(QStringLiteral("DISPLAY"), display);
      environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
      QProcess manager;
      if (with_manager) {
        environment.insert(QStringLiteral("MORVANE_EXPECT_FRAME"), QStringLiteral("1"));
        manager.setProcessEnvironment(environment);
        // openbox runs its startup command once it manages the screen: the
        // placement is checked from then on, however long that takes.
        manager.start(QStringLiteral("openbox"), {QStringLiteral("--startup"), QStringLiteral("echo managing")});
        QVERIFY(manager.waitForStarted());
        QByteArray said;
        while (!said.contains("managing\n") && manager.waitForReadyRead(20000)) said += manager.readAllStandardOutput();
        QVERIFY2(said.contains("managing\n"), said.constData());
      }
      QProcess child;
      child.setProcessEnvironment(environment);
      child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kPrintPlacement)});
      // Up to 10 s for each of its three windows to be placed, and more.
      QVERIFY2(child.waitForFinished(90000), child.readAllStandardError().constData());
      const QStringList lines = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split('\n');
      manager.kill();
      manager.waitForFinished();
      server.kill();
      server.waitForFinished();
      QCOMPARE(lines.size(), 3);
      for (const QString& line : lines) {
        const QStringList parts = line.split(' ');
        QVERIFY2(std::abs(parts[1].toInt()) <= 2 && std::abs(parts[2].toInt()) <= 2,
                 qPrintable((with_manager ? QStringLiteral("openbox: ") : QStringLiteral("no manager: ")) + line));
      }
    }
  }

  // A followed link is told to readers; where the desktop's opener
  // (xdg-open, one of the test's own here) cannot open the address, or is
  // not there at all, the error box says why in its words.
  void AFollowedLinkIsToldAndAnAddressThatCannotBeOpenedIsShown() {
    const QString bin = QDir::current().absoluteFilePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QByteArray path = qgetenv("PATH");
    struct Case {
      const char* opener;  // the xdg-open script, none: no xdg-open at all
      QString shown;       // the error box's text, empty: none
    };
    const QString address = QStringLiteral("https://www.brintox.example/");
    const Case cases[] = {
        {"echo \"$1\" >opened; exit 0", {}},
        {"echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3",
         QStringLiteral("cannot open '%1': xdg-open: no method available for opening '%1'").arg(address)},
        {nullptr, QStringLiteral("cannot open '%1': xdg-open could not be started: ").arg(address)},
    };
    for (const Case& c : cases) {
      QFile::remove(bin + QStringLiteral("/xdg-open"));
      QFile::remove(QStringLiteral("opened"));
      if (c.opener != nullptr) {
        WriteFile("bin/xdg-open", std::string("#!/bin/sh\n") + c.opener + "\n");
        QVERIFY(QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
      }
      qputenv("PATH", bin.toLocal8Bit() + (c.opener != nullptr ? ":" + path : QByteArray()));
      TForm1 form;
      form.show();
      auto* notice = form.findChild<morvane::ReaderNotice*>();
      QVERIFY(notice != nullptr);
      ModalWatcher box;
      if (!c.shown.isEmpty()) box.ArmToClose();
      QTest::mouseClick(Child<QCheckBox>(&form, "CheckBox1"), Qt::LeftButton);
      QTest::mouseClick(Child<QWidget>(&form, "Image1"), Qt::LeftButton);
      QTRY_COMPARE_WITH_TIMEOUT(notice->accessibleName(), QStringLiteral("Opening www.brintox.example"), 10000);
      if (c.shown.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QStringLiteral("opened")), 10000);
        QCOMPARE(ReadFile("opened"), address.toStdString() + "\n");
      } else {
        QTRY_VERIFY_WITH_TIMEOUT(box.seen, 10000);
        QVERIFY2(box.text.startsWith(c.shown), qPrintable(box.text));
      }
      qputenv("PATH", path);
    }
  }

  void LogoClickOpensTheHomePage() {
    QStringList opened;
    morvane::SetAddressOpenerForTesting([&](const QString& address) { opened << address; });
    TForm1 form;
    form.show();
    QTest::mouseClick(Child<QCheckBox>(&form, "CheckBox1"), Qt::LeftButton);
    QTest::mouseClick(Child<QWidget>(&form, "Image1"), Qt::LeftButton);
    morvane::SetAddressOpenerForTesting({});
    QCOMPARE(opened, QStringList{"https://www.brintox.example/"});
  }

  // The copyright and authors lines are designed bold: their strokes are
  // drawn heavier than the same text in the regular face, not only wider.
  void AboutBoxBoldLabelsAreDrawnBold() {
    TForm1 form;
    TForm2 about(&form);
    about.show();
    for (const char* name : {"Label1", "Label2"}) {
      auto* label = Child<QLabel>(&about, name);
      QVERIFY2(label->font().bold(), name);
      QLabel regular(label->text());
      QFont font = label->font();
      font.setBold(false);
      regular.setFont(font);
      regular.setStyleSheet(label->styleSheet());
      regular.resize(label->size());
      regular.setAutoFillBackground(true);
      label->setAutoFillBackground(true);
      const int64_t bold_ink = Ink(label);
      const int64_t regular_ink = Ink(&regular);
      QVERIFY2(bold_ink * 100 >= regular_ink * 120,
               qPrintable(QStringLiteral("%1: ink %2 bold, %3 regular").arg(name).arg(bold_ink).arg(regular_ink)));
    }
  }

  // The reader's notice shows each phrase once the window handles its
  // events, at most one notice per settling time: phrases told meanwhile
  // are told together, and a burst as its count and its last phrase.
  void TheReadersNoticeTellsEachPhraseOnceAndBurstsTogether() {
    QWidget window;
    auto* notice = new morvane::ReaderNotice(&window);
    window.show();
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(notice);
    QCOMPARE(told->role(), QAccessible::Notification);
    QStringList shown;
    std::vector<qint64> shown_at;
    QElapsedTimer clock;
    clock.start();
    struct Watch : QObject {
      std::function<void()> on_show;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) on_show();
        return false;
      }
    } watch;
    watch.on_show = [&] {
      shown << notice->accessibleName();
      shown_at.push_back(clock.elapsed());
    };
    notice->installEventFilter(&watch);
    notice->Tell("A.txt written");
    QTRY_COMPARE(shown, QStringList{"A.txt written"});
    notice->Tell("B.AQI rejected");
    notice->Tell("C.txt written");
    QTRY_COMPARE(shown.size(), 2);
    QVERIFY(shown_at[1] - shown_at[0] >= morvane::kReaderTextSettlesMilliseconds);
    QCOMPARE(shown.back(), QStringLiteral("B.AQI rejected. C.txt written"));
    for (const char* name : {"D.AQI rejected", "E.AQI rejected", "F.AQI rejected", "G.AQI rejected"}) notice->Tell(name);
    QTRY_COMPARE(shown.size(), 3);
    QCOMPARE(shown.back(), QStringLiteral("3 more files, then G.AQI rejected"));
  }

  // The About box opens at its designed size and grows by its border; its
  // controls stay where they were designed, and its title bar asks for a
  // close button only.
  void AboutBoxIsResizableWithItsControlsInPlace() {
    TForm1 form;
    TForm2 about(&form);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(about.size(), QSize(336, 101));
    QCOMPARE(about.minimumSize(), QSize(336, 101));
    QCOMPARE(about.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    const Qt::WindowFlags flags = about.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QHash<QString, QRect> designed;
    for (QWidget* child : about.findChildren<QWidget*>()) designed.insert(child->objectName(), child->geometry());
    about.resize(600, 300);
    QTRY_COMPARE(about.size(), QSize(600, 300));
    for (QWidget* child : about.findChildren<QWidget*>())
      QCOMPARE(child->geometry(), designed.value(child->objectName()));
    about.resize(100, 50);  // never smaller than designed
    QTRY_COMPARE(about.size(), QSize(336, 101));
  }

  void AboutBoxIsFreshAtEachOpeningAndGoneAfterIt() {
    TForm1 form;
    form.show();
    QAction* about = Child<QMenuBar>(&form, "MainMenu1")->actions().front();
    QPointer<TForm2> first;
    QTimer::singleShot(50, [&] {
      const CloseAboutBoxAtEnd closer;
      first = Form2;
      QVERIFY(first != nullptr);
      QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(first));
      QCOMPARE(first->windowTitle(), QStringLiteral("About Morvane"));
      QCOMPARE(first->height(), 101);  // 307 x 128 less the frame, widened to fit the addresses
      QVERIFY(first->width() >= 299);
      QVERIFY(first->width() >= Child<QLabel>(first, "Label4")->geometry().right());
      QVERIFY(!(first->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
      QCOMPARE(Child<QLabel>(first, "Label3")->text(), QStringLiteral("www.brintox.example"));
      QCOMPARE(Child<QLabel>(first, "Label4")->text(), QStringLiteral("morvane@brintox.example"));
      QCOMPARE(Child<QLabel>(first, "Label8")->text(), QStringLiteral("Homepage:"));
      QCOMPARE(Child<QLabel>(first, "Image1")->pixmap().size(), QSize(160, 50));
      QVERIFY(Child<QLabel>(first, "Label3")->font().underline());
      QCOMPARE(Child<QWidget>(first, "Label4")->cursor().shape(), Qt::PointingHandCursor);
      Child<QLabel>(first, "Label8")->setText(QStringLiteral("changed"));
      QTest::mouseClick(Child<QPushButton>(first, "Button1"), Qt::LeftButton);  // OK
    });
    ChooseAbout(about);
    QVERIFY(first.isNull());  // disposed of once closed
    QVERIFY(Form2 == nullptr);

    bool second_fresh = false;
    QTimer::singleShot(50, [&] {
      const CloseAboutBoxAtEnd closer;
      QVERIFY(Form2 != nullptr);
      second_fresh = Child<QLabel>(Form2, "Label8")->text() == QStringLiteral("Homepage:");
      Form2->windowHandle()->close();  // the title bar's close button
    });
    ChooseAbout(about);
    QVERIFY(second_fresh);
    QVERIFY(Form2 == nullptr);
  }

  // A press of "About" through its accessible action returns at once (the
  // box opens after the call), and when the box closes the focus is back on
  // the control that had it. (That readers are told so is checked over a
  // real AT-SPI bus: offscreen, Qt sends no accessibility events.)
  void AReadersPressOfAboutReturnsAtOnceAndTheFocusComesBack() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QWidget* const had_focus = form.focusWidget();
    QVERIFY(had_focus != nullptr);
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Child<QMenuBar>(&form, "MainMenu1"));
    QVERIFY(bar != nullptr && bar->childCount() == 1);
    QAccessibleInterface* item = bar->child(0);
    QCOMPARE(item->text(QAccessible::Name), QStringLiteral("About"));
    QVERIFY(item->actionInterface() != nullptr);
    // A box opened inside the call would hold it until the box closed:
    // the call returns with no box open yet.
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY2(Form2 == nullptr, "the box opens after the call");
    bool opened = false;
    QTimer::singleShot(100, [&] {
      const CloseAboutBoxAtEnd closer;
      opened = Form2 != nullptr;
      if (opened) QTest::keyClick(Form2, Qt::Key_Escape);
    });
    QTRY_VERIFY(opened);
    QTRY_VERIFY(Form2 == nullptr);
    QCOMPARE(form.focusWidget(), had_focus);
  }

  // The box opens with the focus on OK; the links follow it in the Tab
  // order, and Return on OK closes the box without opening any of them.
  void AboutBoxOpensOnOkAndReturnClosesIt() {
    QStringList opened;
    morvane::SetAddressOpenerForTesting([&](const QString& address) { opened << address; });
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QString first_focus;
    QStringList tab_chain;
    // Once the box is open and active, whenever that is.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (Form2 == nullptr || !Form2->isActiveWindow()) return;
      poll.stop();
      const CloseAboutBoxAtEnd closer;
      first_focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName() : QString();
      for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        tab_chain << QApplication::focusWidget()->objectName();
      }
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    poll.start();
    ChooseAbout(Child<QMenuBar>(&form, "MainMenu1")->actions().front());
    QTRY_VERIFY(Form2 == nullptr);
    QCOMPARE(first_focus, QStringLiteral("Button1"));
    QCOMPARE(tab_chain, (QStringList{"Image1", "Label3", "Label4", "Button1"}));
    QCoreApplication::processEvents();
    QCOMPARE(opened, QStringList{});
    morvane::SetAddressOpenerForTesting({});
  }

  void AboutBoxLinksOpenTheMakersAddresses() {
    QStringList opened;
    morvane::SetAddressOpenerForTesting([&](const QString& address) { opened << address; });
    TForm1 form;
    form.show();
    QTimer::singleShot(50, [&] {
      const CloseAboutBoxAtEnd closer;
      for (const char* link : {"Image1", "Label3", "Label4"}) QTest::mouseClick(Child<QWidget>(Form2, link), Qt::LeftButton);
      QVERIFY(Form2->isVisible());  // the box stays open
      Form2->close();
    });
    ChooseAbout(Child<QMenuBar>(&form, "MainMenu1")->actions().front());
    morvane::SetAddressOpenerForTesting({});
    QCOMPARE(opened, (QStringList{"https://www.brintox.example/", "https://www.brintox.example/",
                                  "mailto:morvane@brintox.example?subject=Morvane-questions"}));
  }

  void LinksAreAnnouncedAsLinksThatAReaderFollowsAsAClick() {
    QStringList opened;
    morvane::SetAddressOpenerForTesting([&](const QString& address) { opened << address; });
    TForm1 form;
    form.show();
    // An address link is named by what it shows, its purpose described.
    const auto follow = [](QWidget* link, const char* name, const char* description) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(link);
      QVERIFY(accessible != nullptr);
      QCOMPARE(accessible->role(), QAccessible::Link);
      QVERIFY(accessible->state().linked);
      QCOMPARE(accessible->text(QAccessible::Name), QString::fromLatin1(name));
      if (description != nullptr) QCOMPARE(accessible->text(QAccessible::Description), QString::fromLatin1(description));
      QAccessibleActionInterface* actions = accessible->actionInterface();
      QVERIFY(actions != nullptr);
      QCOMPARE(actions->actionNames(),
               (QStringList{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()}));
      actions->doAction(QAccessibleActionInterface::pressAction());
      QCoreApplication::processEvents();  // it opens after the call
    };
    follow(Child<QWidget>(&form, "Image1"), "Home page", nullptr);
    QTimer::singleShot(50, [&] {
      const CloseAboutBoxAtEnd closer;
      follow(Child<QWidget>(Form2, "Image1"), "Home page", nullptr);
      follow(Child<QWidget>(Form2, "Label3"), "www.brintox.example", "Home page");
      follow(Child<QWidget>(Form2, "Label4"), "morvane@brintox.example", "E-mail");
      // The links come after the designed OK in Tab order, and open with
      // Enter or Space.
      Child<QWidget>(Form2, "Button1")->setFocus();
      for (const char* link : {"Image1", "Label3", "Label4"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Child<QWidget>(Form2, link));
      }
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
      QCoreApplication::processEvents();
      QVERIFY(Form2->isVisible());
      Form2->close();
    });
    ChooseAbout(Child<QMenuBar>(&form, "MainMenu1")->actions().front());
    morvane::SetAddressOpenerForTesting({});
    QCOMPARE(opened, (QStringList{"https://www.brintox.example/", "https://www.brintox.example/", "https://www.brintox.example/",
                                  "mailto:morvane@brintox.example?subject=Morvane-questions",
                                  "mailto:morvane@brintox.example?subject=Morvane-questions"}));
  }

  void MainWindowTakesNoInputWhileTheAboutBoxIsOpen() {
    WriteFile("a.aqi", "h\rabc");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    bool blocked = false;
    QTimer::singleShot(50, [&] {
      const CloseAboutBoxAtEnd closer;
      QCOMPARE(QGuiApplication::modalWindow(), Form2->windowHandle());
      // A click that reaches the main window through the window system.
      auto* button3 = Child<QPushButton>(&form, "Button3");
      const QPoint centre = button3->mapTo(&form, button3->rect().center());
      QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, centre);
      QCoreApplication::processEvents();
      blocked = Child<QListWidget>(&form, "ListBox1")->count() == 0;
      Form2->close();
    });
    ChooseAbout(Child<QMenuBar>(&form, "MainMenu1")->actions().front());
    QVERIFY(blocked);
    // The same click after the box has closed lists the file.
    auto* button3 = Child<QPushButton>(&form, "Button3");
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, button3->mapTo(&form, button3->rect().center()));
    QCoreApplication::processEvents();
    QCOMPARE(ListItems(&form), QStringList{"A.AQI"});
  }

 private:
  // Runs a scenario of main() below in a child process in the current
  // directory; returns its exit status.
  static int RunScenario(const char* scenario) {
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QString::fromLatin1(scenario)});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    if (!child.waitForFinished(20000)) return -1;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  }

  QTemporaryDir dir_;
  QString previous_;
};

namespace {

// The window in a child process: lists the current directory, starts a run
// and, during its first pause, clicks Exit or closes the window.
int RunChildScenario(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Morvane"));
  morvane::LoadDesignedFonts();
  if (std::string(argv[1]) == kPrintPlacement) {
    // How far from centred the main window is on the screen and the About
    // box on the main window, narrow and wide, once shown (and framed).
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 3;
    const QPoint main = SettledOffCentre(form, [&] { return form.screen()->availableGeometry().center(); });
    std::printf("main %d %d\n", main.x(), main.y());
    for (const bool wide : {false, true}) {
      Child<QCheckBox>(&form, "CheckBox1")->setChecked(wide);
      form.FormCreate();
      TForm2 about(&form);
      about.show();
      if (!QTest::qWaitForWindowExposed(&about)) return 3;
      const QPoint box = SettledOffCentre(about, [&] { return form.frameGeometry().center(); });
      std::printf("about %d %d\n", box.x(), box.y());
    }
    return 0;
  }
  if (std::string(argv[1]) == kPrintInkHeights) {
    // The height, in device pixels, of the dark pixels of "Show files" and
    // of the About box's "OK".
    TForm1 form;
    form.show();
    TForm2 about(&form);
    about.show();
    std::printf("%d %d\n", InkHeight(Child<QPushButton>(&form, "Button3")), InkHeight(Child<QPushButton>(&about, "Button1")));
    return 0;
  }
  TForm1 form;
  form.show();
  const std::string scenario = argv[1];
  if (scenario == kExitIdle) {
    QTimer::singleShot(0, [&] { QTest::mouseClick(Child<QPushButton>(&form, "Button2"), Qt::LeftButton); });
    return QApplication::exec();
  }
  QTimer::singleShot(0, [&] {
    QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);
    QTimer::singleShot(300, [&] {
      if (scenario == kExitDuringPause) {
        QTest::mouseClick(Child<QPushButton>(&form, "Button2"), Qt::LeftButton);
      } else {
        form.close();
      }
    });
    QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
  });
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]).rfind("--scenario-", 0) == 0) return RunChildScenario(argc, argv);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Morvane"));
  morvane::LoadDesignedFonts();
  WindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
