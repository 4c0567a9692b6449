// Contact symbols pixel by pixel, the large display window, the log dialog, and the loop's
// handling of controls that family pages may or may not have created.

#include "app/main_window.h"
#include "ui/prompts.h"
#include "store/settings.h"
#include "display/big_screen.h"
#include "display/display_loop.h"
#include "display/output_symbols.h"
#include "display/protocol_dialog.h"
#include "support/temp_home.h"
#include "ui/radio_group.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QColor kWhite(255, 255, 255), kBlack(0, 0, 0), kYellow(255, 240, 0);

QImage Symbol(TOutputImage::Symbol s) {
    TOutputImage image(QStringLiteral("Image11"));
    image.SetSymbol(s, kYellow);
    return image.Picture();
}

QColor At(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }

TEST(OutputSymbols, BlankIsAllWhite) {
    const QImage img = Symbol(TOutputImage::Blank);
    ASSERT_EQ(img.size(), QSize(32, 48));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(At(img, x, y), kWhite) << x << "," << y;
}

TEST(OutputSymbols, OpenAndClosedContacts) {
    const QImage open = Symbol(TOutputImage::Open);
    const QImage closed = Symbol(TOutputImage::Closed);
    const struct {
        const char* what;
        int x, y;
        QColor open, closed;
    } points[] = {
        {"corner", 0, 0, kWhite, kYellow},
        {"far corner", 31, 47, kWhite, kYellow},
        {"upper terminal", 16, 6, kBlack, kBlack},
        {"lower terminal", 16, 42, kBlack, kBlack},
        {"left of the upper terminal", 11, 6, kWhite, kYellow},
        {"right of the lower terminal", 21, 42, kWhite, kYellow},
        {"middle of the straight blade", 16, 24, kWhite, kBlack},
        {"straight blade near the top", 16, 12, kWhite, kBlack},
        {"middle of the leaning blade", 11, 26, kBlack, kYellow},
        {"leaning blade near its end", 7, 11, kBlack, kYellow},
        {"above the leaning blade's end", 6, 4, kWhite, kYellow},
    };
    for (const auto& p : points) {
        EXPECT_EQ(At(open, p.x, p.y), p.open) << "open: " << p.what;
        EXPECT_EQ(At(closed, p.x, p.y), p.closed) << "closed: " << p.what;
    }
    // The leaning blade stops short of the upper terminal: a white gap between them.
    EXPECT_EQ(At(open, 9, 9), kWhite);
    // Only the three colours, no smoothing.
    for (const QImage* img : {&open, &closed})
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 32; ++x) {
                const QColor c = At(*img, x, y);
                ASSERT_TRUE(c == kWhite || c == kBlack || c == kYellow) << x << "," << y;
            }
}

TEST(BigScreen, SevenSegmentGreenOnBlackCentredAndFullScreenBack) {
    QWidget owner;
    TDlgBigScreen big(&owner);
    EXPECT_EQ(big.Label1->text(), "0815");
    const QFont f = big.Label1->font();
    EXPECT_TRUE(f.italic());
    EXPECT_EQ(f.pixelSize(), 341);
    EXPECT_EQ(QFontInfo(f).family(), "DSEG7 Classic");  // the font of fonts-dseg is really used
    EXPECT_EQ(big.Label1->palette().color(QPalette::WindowText), QColor(185, 253, 57));
    big.resize(1264, 632);
    big.show();
    QApplication::processEvents();
    big.SetValueText("1234");
    const QImage shot = big.grab().toImage();
    int green = 0, black = 0, other = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
            const QColor c(shot.pixel(x, y));
            if (c == QColor(185, 253, 57)) ++green;
            else if (c == kBlack) ++black;
            else ++other;
        }
    EXPECT_GT(green, 1000);
    EXPECT_GT(black, green);
    EXPECT_LT(other, green);  // only the edges of the digits are blended

    // A new text keeps the right edge; a resize centres the label.
    const int right = big.Label1->geometry().right();
    big.SetValueText("7");
    EXPECT_EQ(big.Label1->geometry().right(), right);
    big.resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(big.Label1->x(), (1000 - big.Label1->width()) / 2);
    EXPECT_EQ(big.Label1->y(), (700 - big.Label1->height()) / 2);

    const QRect before = big.geometry();
    // A double click on the label, then one on the window.
    const QPointF at(10, 10);
    QMouseEvent onLabel(QEvent::MouseButtonDblClick, at, big.Label1->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(big.Label1, &onLabel);
    EXPECT_TRUE(big.IsFullScreen());
    QMouseEvent onWindow(QEvent::MouseButtonDblClick, at, big.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
    QApplication::sendEvent(&big, &onWindow);
    QApplication::processEvents();
    EXPECT_FALSE(big.IsFullScreen());
    EXPECT_EQ(big.geometry(), before);
}

class Answers : public IPrompts {
public:
    QString file;
    TFileDialogRequest asked;
    bool Confirm(const QString&) override { return true; }
    void ShowMessage(const QString&) override {}
    QString OpenFileName(const QString&, const QString&) override { return QString(); }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return QString(); }
    QString SaveFile(const TFileDialogRequest& request) override {
        asked = request;
        return file;
    }
};

class DisplayWindow : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsWriteString("COMPort1_Port", "/nonexistent/ttyX");
        fForm = std::make_unique<TMainForm>();
        fForm->SetPrompts(&fAnswers);
    }
    void TearDown() override {
        fForm->close();
        fForm.reset();
    }
    TempHome fHome;
    Answers fAnswers;
    std::unique_ptr<TMainForm> fForm;
};

TEST_F(DisplayWindow, LogDialogShowsAndStoresTheSettings) {
    AppState& s = fForm->State();
    s.ProtocollFileName = "log.csv";  // no folder part: the chooser starts in the documents folder
    s.ProtocollDate = true;
    s.ProtocollAppend = true;
    s.ProtocollSeparator = ';';
    TDlgProtokoll dlg(*fForm);
    dlg.FormShow();
    EXPECT_EQ(dlg.Edit1->text(), "log.csv");
    EXPECT_TRUE(dlg.CheckBox1->isChecked());
    EXPECT_FALSE(dlg.CheckBox2->isChecked());
    EXPECT_EQ(dlg.RadioGroup1->ItemIndex(), 1);
    EXPECT_EQ(dlg.RadioGroup2->ItemIndex(), 1);

    fAnswers.file = fHome.Home() + "/chosen.csv";
    dlg.Button1Click();
    // A bare name lies in the documents folder, as the log start takes it; the CSV filter
    // is preselected and every entry is shown once.
    EXPECT_EQ(QDir(fAnswers.asked.folder).filePath(fAnswers.asked.fileName), PersonalFolder() + "log.csv");
    EXPECT_EQ(fAnswers.asked.filters, (QStringList{"Alle Dateien (*)", "CSV Dateien (*.csv)"}));
    EXPECT_EQ(fAnswers.asked.selectedFilter, 1);
    EXPECT_EQ(fAnswers.asked.defaultSuffix, "csv");
    EXPECT_EQ(dlg.Edit1->text(), fAnswers.file);
    EXPECT_EQ(s.ProtocollFileName, "log.csv");  // nothing stored before "Ok"

    dlg.CheckBox2->setChecked(true);
    dlg.RadioGroup1->SetItemIndex(0);
    dlg.RadioGroup2->SetItemIndex(0);
    dlg.Button2Click();
    EXPECT_EQ(s.ProtocollFileName, fAnswers.file);
    EXPECT_TRUE(s.ProtocollTime);
    EXPECT_FALSE(s.ProtocollAppend);
    EXPECT_EQ(s.ProtocollSeparator, QChar('\t'));
    EXPECT_TRUE(fForm->Action("AcProtocoll")->isEnabled());
    EXPECT_EQ(fForm->Action("AcProtocoll")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
}

// Family pages build their own start/stop buttons and option boxes; the loop finds them by
// name, and a page that does not exist is simply skipped.
TEST_F(DisplayWindow, ControlsOfOtherFamilyPagesAreFoundByName) {
    fForm->show();
    QApplication::processEvents();
    // The inductive sensor's live page: its controls are bound by name, once.
    auto* start = fForm->findChild<QPushButton*>("Button23");
    auto* stop = fForm->findChild<QPushButton*>("Button24");
    auto* logBox = fForm->findChild<QCheckBox*>("CheckBox16");
    auto* keepBox = fForm->findChild<QCheckBox*>("CheckBox18");
    ASSERT_TRUE(start && stop && logBox && keepBox);
    fForm->DisplayLoop->BindOptions();  // binding again does not run a handler twice

    logBox->setChecked(true);
    EXPECT_TRUE(fForm->State().UseProtocoll);
    logBox->setChecked(false);
    EXPECT_FALSE(fForm->State().UseProtocoll);
    keepBox->setChecked(!keepBox->isChecked());
    EXPECT_EQ(fForm->State().ChartDontClear, keepBox->isChecked());

    fForm->State().MeasurementRunning = true;
    fForm->AcRefreshButtonsExecute();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(logBox->isEnabled());
    EXPECT_FALSE(keepBox->isEnabled());
    fForm->State().MeasurementRunning = false;
    fForm->AcRefreshButtonsExecute();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(logBox->isEnabled());
}

TEST_F(DisplayWindow, AStartOnAPortThatCannotOpenRunsNoTick) {
    fForm->show();
    QApplication::processEvents();
    std::vector<int> codes;
    QObject::connect(fForm.get(), &TMainForm::errorReported, [&codes](int c, const QString&) { codes.push_back(c); });
    EXPECT_FALSE(fForm->MessungStart());
    EXPECT_EQ(codes, std::vector<int>{31});
    EXPECT_FALSE(fForm->DisplayLoop->Active());
    EXPECT_FALSE(fForm->DisplayLoop->AnzeigeTimer->isActive());
    EXPECT_FALSE(fForm->State().PortBusy);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
