/*
 * Builds the runtime's controls as Qt widgets and carries out the operations that apply to a
 * control of any kind. makeWidget picks and sets up a widget class for each ControlKind;
 * makeControl then stamps the kind and identifier on the widget as dynamic properties, places it
 * at its rectangle and sets its focus policy. Later operations recognise a control by those
 * properties and cast by the stored kind, or use qobject_cast where only one widget class applies,
 * so a widget not made here is ignored or reads as empty. Text crosses the boundary as
 * Windows-1252.
 */
#include "platform/qt/qt_controls.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVariant>

#include "platform/qt/qt_panel.h"
#include "platform/qt/qt_text.h"

namespace platform::qt {
namespace {

// Names of the dynamic properties stamped on each control; a widget that carries the kind property
// counts as a control.
constexpr const char* kKindProperty = "trendorControlKind";
constexpr const char* kIdProperty = "trendorControlId";

// RightAlign wins when both RightAlign and Center are set; with neither set the text is
// left-aligned.
Qt::Alignment horizontalAlignment(unsigned style) {
    if (style & style::RightAlign) return Qt::AlignRight;
    if (style & style::Center) return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// Image file names come in Windows form, and backslashes become slashes so that Qt can open them:
// pics\logo.bmp becomes pics/logo.bmp.
QString pathOf(std::string_view text) {
    QString path = fromWindows1252(text);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// A file that fails to load gives a null pixmap, which leaves the label blank.
void showPicture(QLabel* label, std::string_view file) {
    label->setPixmap(QPixmap(pathOf(file)));
}

// A screen's label is right-aligned against its input's column, and the
// input box starts a little left of that column: text drawn up to the
// label's right edge would touch or run under the box ("Name:[Ann"). The
// label keeps a small right indent out of the room its text leaves (the
// label is as wide as its text in cells, and glyphs are usually narrower
// than a cell), never so much that the text itself is cut.
class FieldLabel final : public QLabel {
public:
    FieldLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

    // The indent is refitted here directly, because a new text alone raises no resize event.
    void setLabelText(const QString& text) {
        setText(text);
        fitIndent();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fitIndent();
    }
    // A font change alters glyph widths and so the room the text leaves.
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) fitIndent();
    }

private:
    // Only right-aligned labels get an indent: the room beside the text, capped at a quarter of
    // the average character width plus 3. With width 80, text 60 and average width 7, room 20 is
    // capped to 4; with text 78 the indent is 2; with text wider than the label it is 0.
    void fitIndent() {
        if (!(alignment() & Qt::AlignRight)) return;
        const QFontMetrics metrics = fontMetrics();
        const int room = width() - metrics.horizontalAdvance(text());
        const int indent = std::clamp(room, 0, metrics.averageCharWidth() / 4 + 3);
        if (contentsMargins().right() != indent) setContentsMargins(0, 0, indent, 0);
    }
};

QWidget* makeWidget(const ControlSpec& spec, QWidget* parent) {
    const QString text = fromWindows1252(spec.text);
    switch (spec.kind) {
    case ControlKind::Label: {
        auto* label = new FieldLabel(text, parent);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(horizontalAlignment(spec.style) | Qt::AlignVCenter);
        return label;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(text, parent);
        if (spec.style & style::Masked) edit->setEchoMode(QLineEdit::Password);
        edit->setReadOnly((spec.style & style::ReadOnly) != 0);
        edit->setAlignment(horizontalAlignment(spec.style) | Qt::AlignVCenter);
        if (spec.limit > 0) edit->setMaxLength(spec.limit);
        // The cursor goes to the start so that a text longer than the box shows its beginning.
        edit->setCursorPosition(0);
        return edit;
    }
    case ControlKind::CheckBox: return new QCheckBox(text, parent);
    case ControlKind::Button: {
        auto* button = new QPushButton(text, parent);
        if (!spec.image.empty()) {
            // An image button: the picture, with the caption as its tooltip.
            button->setText(QString());
            button->setToolTip(text);
            button->setIcon(QIcon(QPixmap(pathOf(spec.image))));
            // The icon fills the button less 4 pixels on each side, and is at least 1 pixel: a 40
            // by 30 button gets a 32 by 22 icon.
            button->setIconSize(QSize(std::max(spec.rect.width - 8, 1), std::max(spec.rect.height - 8, 1)));
        }
        // With autodefault off, focus alone does not make a button the default one; only the
        // Default style does.
        button->setAutoDefault(false);
        button->setDefault((spec.style & style::Default) != 0);
        return button;
    }
    case ControlKind::ListBox: {
        auto* list = new QListWidget(parent);
        for (const std::string& item : spec.items) {
            auto* row = new QListWidgetItem(fromWindows1252(item), list);
            // A positive itemHeight fixes the height of each row.
            if (spec.itemHeight > 0) row->setSizeHint(QSize(0, spec.itemHeight));
        }
        list->setUniformItemSizes(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        // A non-empty list starts with its first row selected, so controlText reads an item
        // straight away.
        if (list->count() > 0) list->setCurrentRow(0);
        return list;
    }
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(parent);
        for (const std::string& item : spec.items) combo->addItem(fromWindows1252(item));
        return combo;
    }
    case ControlKind::Progress: {
        auto* bar = new QProgressBar(parent);
        // A positive limit is the bar's maximum; otherwise the bar runs from 0 to 100.
        bar->setRange(0, spec.limit > 0 ? spec.limit : 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        return bar;
    }
    case ControlKind::MultiText: {
        auto* box = new QPlainTextEdit(fromWindows1252Lines(spec.text), parent);
        box->setReadOnly(true);
        if (spec.style & style::NoWrap) {
            box->setLineWrapMode(QPlainTextEdit::NoWrap);
            box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        return box;
    }
    case ControlKind::Picture: {
        auto* picture = new QLabel(parent);
        picture->setScaledContents(true);
        showPicture(picture, spec.text);
        return picture;
    }
    case ControlKind::Panel: {
        auto* panel = new MessagePanel(parent);
        panel->setText(fromWindows1252Lines(spec.text));
        return panel;
    }
    }
    // Reached only for a kind value outside the enumeration; makeControl then returns null.
    return nullptr;
}

}  // namespace

QWidget* makeControl(const ControlSpec& spec, QWidget* parent) {
    QWidget* w = makeWidget(spec, parent);
    if (!w) return nullptr;
    // Kind and identifier are stored on the widget itself, so the other operations need no
    // separate table of controls.
    w->setProperty(kKindProperty, static_cast<int>(spec.kind));
    w->setProperty(kIdProperty, spec.id);
    w->setGeometry(spec.rect.x, spec.rect.y, spec.rect.width, spec.rect.height);
    // NoTabStop makes a control reachable by mouse only; the switch below then sets the kinds that
    // take no input to NoFocus whatever their style, so it must come after this line.
    if (spec.style & style::NoTabStop) w->setFocusPolicy(Qt::ClickFocus);
    switch (spec.kind) {
    case ControlKind::Label:
    case ControlKind::Progress:
    case ControlKind::Picture:
    case ControlKind::Panel: w->setFocusPolicy(Qt::NoFocus); break;
    default: break;
    }
    // Shown explicitly, because a child added to a parent that is already visible would otherwise
    // stay hidden.
    w->show();
    return w;
}

bool isControl(const QWidget* control) { return control && control->property(kKindProperty).isValid(); }

// A non-control reads as Label, so the check-box, selection and value operations pass it by.
ControlKind controlKind(const QWidget* control) {
    return isControl(control) ? static_cast<ControlKind>(control->property(kKindProperty).toInt())
                              : ControlKind::Label;
}

int controlId(const QWidget* control) { return isControl(control) ? control->property(kIdProperty).toInt() : 0; }

bool setControlText(QWidget* control, std::string_view text) {
    if (!isControl(control)) return false;
    const QString value = fromWindows1252(text);
    // Edits are handled before the switch so that the cursor returns to the start, as it does at
    // creation.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(value);
        edit->setCursorPosition(0);
        return true;
    }
    switch (controlKind(control)) {
    case ControlKind::Label:
        // A FieldLabel also refits its indent for the new text; any other label just takes the
        // text.
        if (auto* field = dynamic_cast<FieldLabel*>(control)) field->setLabelText(value);
        else static_cast<QLabel*>(control)->setText(value);
        return true;
    case ControlKind::CheckBox:
    case ControlKind::Button: static_cast<QAbstractButton*>(control)->setText(value); return true;
    case ControlKind::ListBox: {
        auto* list = static_cast<QListWidget*>(control);
        // A text that matches no item leaves the selection as it was, and the call still reports
        // success.
        const auto found = list->findItems(value, Qt::MatchExactly);
        if (!found.isEmpty()) list->setCurrentItem(found.first());
        return true;
    }
    case ControlKind::ComboBox: {
        auto* combo = static_cast<QComboBox*>(control);
        const int row = combo->findText(value, Qt::MatchExactly);
        if (row >= 0) combo->setCurrentIndex(row);
        return true;
    }
    case ControlKind::MultiText:
        static_cast<QPlainTextEdit*>(control)->setPlainText(fromWindows1252Lines(text));
        return true;
    case ControlKind::Picture: showPicture(static_cast<QLabel*>(control), text); return true;
    case ControlKind::Panel: static_cast<MessagePanel*>(control)->setText(fromWindows1252Lines(text)); return true;
    // A progress bar has no text, so the call reports false.
    case ControlKind::Edit:
    case ControlKind::Progress: break;
    }
    return false;
}

std::string controlText(const QWidget* control) {
    if (!isControl(control)) return {};
    switch (controlKind(control)) {
    case ControlKind::Label: return toWindows1252(static_cast<const QLabel*>(control)->text());
    case ControlKind::Edit: return toWindows1252(static_cast<const QLineEdit*>(control)->text());
    case ControlKind::CheckBox:
    case ControlKind::Button: return toWindows1252(static_cast<const QAbstractButton*>(control)->text());
    case ControlKind::ListBox: {
        const QListWidgetItem* item = static_cast<const QListWidget*>(control)->currentItem();
        return item ? toWindows1252(item->text()) : std::string();
    }
    case ControlKind::ComboBox: return toWindows1252(static_cast<const QComboBox*>(control)->currentText());
    case ControlKind::MultiText: {
        QString lines = static_cast<const QPlainTextEdit*>(control)->toPlainText();
        // Line ends come back as LF; each one becomes CR LF so the text uses the runtime's line
        // convention.
        lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        return toWindows1252(lines);
    }
    case ControlKind::Panel: return toWindows1252(static_cast<const MessagePanel*>(control)->text());
    // Progress bars and pictures have no readable text and give an empty string.
    case ControlKind::Progress:
    case ControlKind::Picture: break;
    }
    return {};
}

void setControlChecked(QWidget* control, bool on) {
    // Any kind but CheckBox, including a widget not made here, is ignored.
    if (controlKind(control) == ControlKind::CheckBox) static_cast<QCheckBox*>(control)->setChecked(on);
}

bool controlChecked(const QWidget* control) {
    return controlKind(control) == ControlKind::CheckBox && static_cast<const QCheckBox*>(control)->isChecked();
}

void setControlValue(QWidget* control, int value) {
    if (auto* bar = qobject_cast<QProgressBar*>(control)) bar->setValue(value);
}

void setControlRange(QWidget* control, int maximum) {
    // A maximum of zero or less gives the range 0 to 0.
    if (auto* bar = qobject_cast<QProgressBar*>(control)) bar->setRange(0, maximum > 0 ? maximum : 0);
}

int controlSelection(const QWidget* control) {
    if (auto* list = qobject_cast<const QListWidget*>(control)) return list->currentRow();
    if (auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentIndex();
    return -1;
}

// The row goes unchanged to whichever list or combo box the widget is.
void setControlSelection(QWidget* control, int row) {
    if (auto* list = qobject_cast<QListWidget*>(control)) list->setCurrentRow(row);
    if (auto* combo = qobject_cast<QComboBox*>(control)) combo->setCurrentIndex(row);
}

void setControlHighlighted(QWidget* control, bool on) {
    // setDown gives the pressed look without emitting a click.
    if (auto* button = qobject_cast<QPushButton*>(control)) button->setDown(on);
}

void selectControlText(QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

}  // namespace platform::qt
