#include "platform/qt/qt_filedialog.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPointer>
#include <QScreen>

#include "platform/qt/qt_text.h"

namespace platform::qt {
namespace {

QString nameOf(std::string_view text) {
    QString name = fromWindows1252(text);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

// The window a dialog belongs to: the active one, unless it is disabled (a
// dialog of a disabled window would be disabled too).
QWidget* dialogParent() {
    QWidget* active = QApplication::activeWindow();
    return active && active->isEnabled() ? active : nullptr;
}

bool isPattern(const QString& name) { return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')); }

// Widens the dialog so that the folder box ("Look in") shows the start
// folder's whole path: the runtime's folders are deep, and the box elides
// the middle of a path, where the folder that tells them apart often is.
// The dialog stays within the screen.
void fitFolderPath(QFileDialog& dialog) {
    const QString path = QDir::toNativeSeparators(dialog.directory().absolutePath());
    // Beside the path: the label, the folder icon and arrow of the box, five
    // tool buttons and the margins.
    const int around = 26 * QFontMetrics(dialog.font()).averageCharWidth() + 260;
    int width = QFontMetrics(dialog.font()).horizontalAdvance(path) + around;
    if (const QScreen* screen = dialog.screen()) width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    const QSize hint = dialog.sizeHint();
    dialog.resize(std::max(width, hint.width()), std::max(hint.height(), 460));
}

// Runs a dialog as a modal box of the active window and gives the focus back
// to that window afterwards.
QString runDialog(QFileDialog& dialog) {
    QPointer<QWidget> opener = QApplication::activeWindow();
    fitFolderPath(dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (opener && opener->isVisible()) opener->activateWindow();
    const QStringList chosen = dialog.selectedFiles();
    return accepted && !chosen.isEmpty() ? chosen.first() : QString();
}

}  // namespace

QStringList nameFiltersOf(const FileDialogSpec& spec) {
    QStringList filters;
    for (const FileFilter& filter : spec.filters) {
        QString title = fromWindows1252(filter.title).trimmed();
        if (title.endsWith(QLatin1Char(')')) && title.contains(QLatin1Char('(')))
            title = title.left(title.lastIndexOf(QLatin1Char('('))).trimmed();
        QStringList patterns = fromWindows1252(filter.patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" means every file, as on Windows; here it would hide every
        // name without a dot (backup files are named after their table).
        for (QString& p : patterns) {
            p = p.trimmed();
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        }
        filters << QStringLiteral("%1 (%2)").arg(title, patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

std::string runFileDialog(const FileDialogSpec& spec) {
    try {
        QFileDialog dialog(dialogParent(), fromWindows1252(spec.title));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(spec.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        const QStringList filters = nameFiltersOf(spec);
        if (!filters.isEmpty()) dialog.setNameFilters(filters);
        if (!spec.folder.empty()) dialog.setDirectory(nameOf(spec.folder));
        const QString name = nameOf(spec.defaultName);
        if (!name.isEmpty() && !isPattern(name)) dialog.selectFile(name);
        if (spec.save && !spec.defaultExt.empty()) {
            QString ext = nameOf(spec.defaultExt);
            while (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
            dialog.setDefaultSuffix(ext);
        }
        return toWindows1252(runDialog(dialog));
    } catch (...) {
        return {};
    }
}

std::string runFolderDialog(std::string_view title, std::string_view start) {
    try {
        QFileDialog dialog(dialogParent(), fromWindows1252(title));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setFileMode(QFileDialog::Directory);
        if (!start.empty()) dialog.setDirectory(nameOf(start));
        return toWindows1252(runDialog(dialog));
    } catch (...) {
        return {};
    }
}

}  // namespace platform::qt
