#include "platform/qt/qt_fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/qt/qt_text.h"

namespace platform::qt {
namespace {

constexpr int kMaxPixels = 2048;
constexpr int kMaxStretch = 4000;  // QFont's stretch range is 1-4000
// The cell face looked for first: the install step provides it.
constexpr const char* kCellFace = "DejaVu Sans Mono";

// The printable characters of the code page, as Unicode: 0x20-0x7E and
// 0x80-0xFF without the five bytes the code page leaves undefined, DEL and
// the soft hyphen.
const QString& codePageCharacters() {
    static const QString text = [] {
        std::string bytes;
        for (int b = 0x20; b <= 0xFF; ++b) {
            if (b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D || b == 0xAD) continue;
            bytes.push_back(static_cast<char>(b));
        }
        return fromWindows1252(bytes);
    }();
    return text;
}

int lineHeight(const QFont& font) { return QFontMetrics(font).height(); }

// The largest pixel size whose line height does not exceed `target` (at
// least 1). Faces add their own leading to the em size, so the size is first
// scaled by the measured ratio, then corrected by single steps.
int pixelSizeForLineHeight(QFont font, int target) {
    int px = target;
    font.setPixelSize(px);
    const int measured = lineHeight(font);
    if (measured > 0 && measured != target)
        px = std::clamp(static_cast<int>(std::lround(double(target) * px / measured)), 1, kMaxPixels);
    for (int step = 0; step < 8; ++step) {  // a handful of steps always suffices
        font.setPixelSize(px);
        if (lineHeight(font) > target && px > 1) {
            --px;
            continue;
        }
        font.setPixelSize(px + 1);
        if (px < kMaxPixels && lineHeight(font) <= target) {
            ++px;
            continue;
        }
        break;
    }
    return px;
}

}  // namespace

bool fitsCharacterCells(const QFont& font) {
    const QFontMetrics fm(font);
    const QString& text = codePageCharacters();
    const int advance = fm.horizontalAdvance(text.front());
    if (advance <= 0) return false;
    for (const QChar c : text)
        if (fm.horizontalAdvance(c) != advance) return false;
    return true;
}

QFont systemFixedFont() {
    // Chosen once: asking the font database and measuring the face costs
    // milliseconds, and every window and cell position asks for it.
    static const QFont* chosen = [] {
        const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (QFontDatabase::hasFamily(kCellFace)) {
            QFont cell = system;
            cell.setFamilies(QStringList{kCellFace});
            if (fitsCharacterCells(cell)) return new QFont(cell);
        }
        return new QFont(system);
    }();
    return *chosen;
}

QFont makeFont(const FontSpec& spec) {
    const QFont fixed = systemFixedFont();
    QString family = fromWindows1252(spec.face).trimmed();
    if (family.isEmpty()) family = fixed.family();

    QFont font;
    font.setFamilies(QStringList{family});
    font.setStyleHint(QFont::TypeWriter);
    font.setWeight(static_cast<QFont::Weight>(spec.weight <= 0 ? 400 : std::min(spec.weight, 1000)));

    int height = spec.height > 0 ? std::min(spec.height, kMaxPixels) : QFontInfo(fixed).pixelSize();
    if (height <= 0) height = 16;
    font.setPixelSize(height);
    if (QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0) {
        // Not installed: the cell face, not the matcher's choice of the day
        // (which need not keep the cells' width).
        font.setFamilies(QStringList{fixed.family()});
    }
    font.setPixelSize(pixelSizeForLineHeight(font, height));

    if (spec.width > 0) {
        const int width = std::min(spec.width, kMaxPixels);
        const qreal natural = QFontMetricsF(font).averageCharWidth();
        if (natural > 0)
            font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * width / natural)), 1, kMaxStretch));
    }
    return font;
}

FontMetrics metricsOf(const QFont& font) {
    const QFontMetrics fm(font);
    int width = fm.averageCharWidth();
    if (width <= 0) width = fm.horizontalAdvance(QLatin1Char('x'));
    return FontMetrics{std::max(width, 1), std::max(fm.height(), 1)};
}

FontSpec fontSpecOf(const WindowSpec& spec) {
    FontSpec font;
    font.face = spec.fontFace;
    font.height = spec.fontHeight;
    font.width = spec.fontWidth;
    font.weight = spec.fontWeight;
    return font;
}

}  // namespace platform::qt
