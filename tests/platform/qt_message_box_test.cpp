/*
 * Drives the Qt backend's messageBox through a BoxDriver, which acts on the QMessageBox once it is
 * shown and records what it saw. A table of Win32 style words checks the button set, icon, default
 * button and the answer for each press, including a box closed without a button. Further tests
 * check the conversion of title and text, parenting to a registered main window and focus
 * returning to it, and reuse of an existing Qt application by a second backend. A final table
 * checks that a box is wide enough for its bold title and for every line of its text, yet never
 * wider than the screen.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <ostream>

#include "platform/platform.h"
#include "platform/qt/qt_backend.h"
#include "tests/platform/box_driver.h"

using platform::Answer;
using testsupport::BoxDriver;

namespace {

// style is the Win32 style word. In the table, its low digit picks the button set (0 Ok, 1
// Ok/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel), and 0x10, 0x20,
// 0x30 and 0x40 pick the Critical, Question, Warning and Information icons.
struct BoxCase {
    unsigned style;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton first;  // the default button
    QMessageBox::StandardButton press;  // NoButton: the box is closed without one
    Answer answer;
};

// Short names keep each row of the table on one line.
constexpr auto Ok = QMessageBox::Ok, Cancel = QMessageBox::Cancel, Yes = QMessageBox::Yes,
               No = QMessageBox::No, Abort = QMessageBox::Abort, Retry = QMessageBox::Retry,
               Ignore = QMessageBox::Ignore, None = QMessageBox::NoButton;

// 0x5F has an unknown button digit and icon, and falls back to Ok with no icon. For the rows
// closed without a button, the answer is Cancel where the set has Cancel; otherwise it is No for
// Yes/No, Abort for Abort/Retry/Ignore and Ok for Ok alone.
const BoxCase kBoxCases[] = {
    {0x44, Yes | No, QMessageBox::Information, Yes, Yes, Answer::Yes},
    {0x44, Yes | No, QMessageBox::Information, Yes, No, Answer::No},
    {0x15, Retry | Cancel, QMessageBox::Critical, Retry, Retry, Answer::Retry},
    {0x15, Retry | Cancel, QMessageBox::Critical, Retry, Cancel, Answer::Cancel},
    {0x40, Ok, QMessageBox::Information, Ok, Ok, Answer::Ok},
    {0x30, Ok, QMessageBox::Warning, Ok, Ok, Answer::Ok},
    {0x10, Ok, QMessageBox::Critical, Ok, Ok, Answer::Ok},
    {0x41, Ok | Cancel, QMessageBox::Information, Ok, Cancel, Answer::Cancel},
    {0x43, Yes | No | Cancel, QMessageBox::Information, Yes, No, Answer::No},
    {0x43, Yes | No | Cancel, QMessageBox::Information, Yes, Cancel, Answer::Cancel},
    {0x22, Abort | Retry | Ignore, QMessageBox::Question, Abort, Ignore, Answer::Ignore},
    {0x02, Abort | Retry | Ignore, QMessageBox::NoIcon, Abort, Retry, Answer::Retry},
    {0x00, Ok, QMessageBox::NoIcon, Ok, Ok, Answer::Ok},
    {0x5F, Ok, QMessageBox::NoIcon, Ok, Ok, Answer::Ok},  // unknown set and icon
    // Closed without a button: the answer of the button Esc presses.
    {0x00, Ok, QMessageBox::NoIcon, Ok, None, Answer::Ok},
    {0x01, Ok | Cancel, QMessageBox::NoIcon, Ok, None, Answer::Cancel},
    {0x02, Abort | Retry | Ignore, QMessageBox::NoIcon, Abort, None, Answer::Abort},
    {0x03, Yes | No | Cancel, QMessageBox::NoIcon, Yes, None, Answer::Cancel},
    {0x04, Yes | No, QMessageBox::NoIcon, Yes, None, Answer::No},
    {0x05, Retry | Cancel, QMessageBox::NoIcon, Retry, None, Answer::Cancel},
};

// A failing case is named by its style in hex and the pressed button's enum value.
void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << "style 0x" << std::hex << c.style << std::dec << ", press " << c.press;
}

class MessageBoxStyles : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxStyles, ShowTheStyleAndAnswerThePressedButton) {
    const BoxCase& c = GetParam();
    ASSERT_STREQ(platform::backend().name(), "qt");
    // A press of None rejects the box, as Esc or the close box would; any other press clicks that
    // button.
    BoxDriver driver(c.press == None ? std::function<void(QMessageBox&)>([](QMessageBox& b) { b.reject(); })
                                     : BoxDriver::press(c.press));
    const Answer answer = platform::backend().messageBox("Text", "Title", c.style);
    const auto& seen = driver.seen();
    ASSERT_TRUE(seen.shown);
    EXPECT_FALSE(seen.stuck);
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.defaultButton, c.first);
    EXPECT_EQ(answer, c.answer);
}

INSTANTIATE_TEST_SUITE_P(Win32Styles, MessageBoxStyles, ::testing::ValuesIn(kBoxCases));

// The source bytes come out as Unicode. Both CRLF and a lone CR become a single newline, and the
// format is plain text, so the <b> tags show as text.
TEST(MessageBox, TitleAndTextArriveAsUnicodePlainTextLines) {
    BoxDriver driver(BoxDriver::press(Ok));
    platform::backend().messageBox("Caf\xE9 \x80 5\r\nL\xEDnea 2\rfin <b>x</b>", "Informaci\xF3n \xBF", 0x40);
    const auto& seen = driver.seen();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QString::fromUtf16(u"Información ¿"));
    EXPECT_EQ(seen.text, QString::fromUtf16(u"Café € 5\nLínea 2\nfin <b>x</b>"));
    EXPECT_EQ(seen.format, Qt::PlainText);
}

// Before any main window is registered the box has no parent. After setMainWindow it is parented
// to that window, and the window is active again once events are pumped. Destroying the window
// clears the registration.
TEST(MessageBox, BelongsToTheMainWindowAndGivesItTheFocusBack) {
    EXPECT_FALSE(platform::backend().hasMainWindow());
    {
        BoxDriver driver(BoxDriver::press(Ok));
        platform::backend().messageBox("before", "", 0);
        ASSERT_TRUE(driver.seen().shown);
        EXPECT_EQ(driver.seen().parent, nullptr);
    }

    auto main = std::make_unique<QWidget>();
    main->resize(300, 200);
    main->show();
    platform::qt::setMainWindow(main.get());
    main->activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), main.get());
    EXPECT_TRUE(platform::backend().hasMainWindow());

    BoxDriver driver(BoxDriver::press(Yes));
    EXPECT_EQ(platform::backend().messageBox("with main", "", 0x44), Answer::Yes);
    EXPECT_EQ(driver.seen().parent, main.get());
    platform::backend().pumpEvents();
    EXPECT_EQ(QApplication::activeWindow(), main.get());

    main.reset();  // a destroyed main window unregisters itself
    EXPECT_FALSE(platform::backend().hasMainWindow());
    EXPECT_EQ(platform::qt::mainWindow(), nullptr);
}

// A second backend made while a Qt application exists reuses that application and leaves it alive
// after the backend is released, so the installed backend can still show boxes.
TEST(QtBackend, UsesAnExistingApplicationWithoutTakingIt) {
    QCoreApplication* app = QCoreApplication::instance();
    ASSERT_NE(app, nullptr);
    int argc = 1;
    char name[] = "second";
    char* argv[] = {name, nullptr};
    {
        auto second = platform::makeQtBackend(argc, argv);
        EXPECT_STREQ(second->name(), "qt");
        EXPECT_EQ(QCoreApplication::instance(), app);
    }
    EXPECT_EQ(QCoreApplication::instance(), app);  // still alive after that backend went
    BoxDriver driver(BoxDriver::press(Ok));
    EXPECT_EQ(platform::backend().messageBox("still", "", 0), Answer::Ok);
    EXPECT_TRUE(driver.seen().shown);
}

}  // namespace

// A box is as wide as a title bar needs for its whole bold title (beside
// the window icon and three buttons) and shows every line of its text
// unelided, however short the text is.
struct WidthCase {
    // title and text go to messageBox unchanged; the title is measured as Latin-1.
    const char* title;
    const char* text;
};

// The cases cover a long title over short text, a long single text line, two lines where the
// second is longer, and a title wider than any screen.
const WidthCase kWidthCases[] = {
    {"Information Message", "No data Found"},
    {"Fatal Error Ocurred", "x"},
    {"Information Request", "Delete Record(s)?"},
    {"Report on every region of the whole company, year by year", "OK?"},
    {"", "Error File Not Found(ExecRunTime): /a/rather/long/folder/name/of/a/script.prc"},
    {"T", "Two lines\r\nthe second one is longer than the first"},
    // Wider than any screen: the box stays on the screen.
    {"A title of a report on every region of the company and every product it sells, year by year and month by "
     "month, with the totals of each quarter and of the whole year beside them",
     "OK?"},
};

// Names a failing case by its title alone.
void PrintTo(const WidthCase& c, std::ostream* os) { *os << "title \"" << c.title << "\""; }

class MessageBoxWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(MessageBoxWidth, HoldsTheTitleAndTheText) {
    const WidthCase& c = GetParam();
    int boxWidth = 0, labelWidth = 0, labelNeeds = 0;
    QFont font;
    BoxDriver driver([&](QMessageBox& box) {
        QApplication::processEvents();
        boxWidth = box.width();
        font = box.font();
        for (QLabel* label : box.findChildren<QLabel*>()) {
            if (label->text() != box.text()) continue;
            labelWidth = label->width();
            // A word-wrapping label can fit any width, so it needs 0; otherwise its full one-line
            // size hint must fit, so no line is elided.
            labelNeeds = label->wordWrap() ? 0 : label->sizeHint().width();
        }
        // Clicking Ok ends the box once its size has been read.
        if (QAbstractButton* b = box.button(QMessageBox::Ok)) b->click();
    });
    platform::backend().messageBox(c.text, c.title, 0x40);
    ASSERT_TRUE(driver.seen().shown);
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The title bar needs the bold title's advance plus four line heights for the icon and three
    // buttons. A 300-pixel title with 20-pixel lines needs 380, which is then capped at 90 percent
    // of the screen width.
    const int titleBarNeeds = metrics.horizontalAdvance(QString::fromLatin1(c.title)) + 4 * metrics.height();
    const int screenWidth = QApplication::primaryScreen()->availableGeometry().width();
    EXPECT_GE(boxWidth, std::min(titleBarNeeds, screenWidth * 9 / 10)) << "title " << c.title;
    EXPECT_GT(labelWidth, 0);
    EXPECT_GE(labelWidth, labelNeeds) << "text " << c.text;
    // However long the title, the box never exceeds the available screen width.
    EXPECT_LE(boxWidth, screenWidth);
}

INSTANTIATE_TEST_SUITE_P(Texts, MessageBoxWidth, ::testing::ValuesIn(kWidthCases));
