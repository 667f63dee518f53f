/*
 * Tests the Qt backend's cell fonts: for each requested height, width, weight and face, it checks
 * that the font makeFont builds is fixed-pitch, fits character cells and is bold exactly from
 * weight 700, and that the backend's metrics give a line no taller than asked and the asked width.
 * Further tests sweep every height from 6 to 64, feed out-of-range specs, check the system fixed
 * font, and show that faces which are not installed resolve to DejaVu Sans Mono while an installed
 * proportional face is kept. fitsCharacterCells is also checked to tell a monospace face from a
 * proportional one at the same pixel size.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include <ostream>

#include "platform/platform.h"
#include "platform/qt/qt_fonts.h"

namespace platform {
// Lives in namespace platform so googletest finds it by argument-dependent lookup when naming a
// failing parameter. Bytes of 0x80 and above print as hex escapes, so "Caf\xE9 Mono" prints as
// Caf\xe9 Mono.
void PrintTo(const FontSpec& f, std::ostream* os) {
    *os << f.height << "x" << f.width << " weight " << f.weight << " '";
    for (unsigned char c : f.face) {
        if (c < 0x80) *os << c;
        else *os << "\\x" << std::hex << unsigned(c) << std::dec;
    }
    *os << "'";
}
}  // namespace platform

using platform::FontSpec;
using platform::qt::makeFont;

namespace {

class CellFonts : public ::testing::TestWithParam<FontSpec> {};

TEST_P(CellFonts, FillTheCellWithAFixedPitchFace) {
    const FontSpec& spec = GetParam();
    const platform::FontMetrics m = platform::backend().fontMetrics(spec);
    const QFont font = makeFont(spec);
    EXPECT_TRUE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
    EXPECT_TRUE(platform::qt::fitsCharacterCells(font)) << QFontInfo(font).family().toStdString();
    // Weights 700 and above must give bold, so the 700 specs are bold and the 400 specs are plain.
    EXPECT_EQ(QFontInfo(font).bold(), spec.weight >= 700);
    // The line height is the height asked for (a pixel size step may move the
    // line height by two pixels, never above it).
    EXPECT_LE(m.cellHeight, spec.height);
    // Together with the check above, the line height must lie in [height - 2, height]; asking for
    // 21 accepts 19, 20 or 21.
    EXPECT_GE(m.cellHeight, spec.height - 2);
    // A width of 0 asks for no particular width, so any positive cell width passes.
    if (spec.width > 0)
        EXPECT_EQ(m.cellWidth, spec.width);
    else
        EXPECT_GT(m.cellWidth, 0);
}

// Besides plain specs, the cases include a face padded with spaces, an empty face, a face with a
// non-ASCII byte and a width of 0; every one must still give a fixed-pitch face that fills its
// cell.
INSTANTIATE_TEST_SUITE_P(Specs, CellFonts,
                         ::testing::Values(FontSpec{24, 12, 400, "Lucida Console"},
                                           FontSpec{21, 11, 400, "Lucida Console"},
                                           FontSpec{16, 8, 700, "Lucida Console"},
                                           FontSpec{40, 20, 700, "  Lucida Console  "},
                                           FontSpec{30, 0, 400, "Courier New"},
                                           FontSpec{12, 7, 400, ""},
                                           FontSpec{20, 10, 400, "Caf\xE9 Mono"},
                                           FontSpec{24, 12, 400, "DejaVu Sans Mono"}));

// Across heights 6 to 64, the line height stays within two pixels below the asked height and never
// shrinks as the height grows.
TEST(Fonts, EveryHeightGivesALineNoTallerThanAsked) {
    int previous = 0;
    for (int h = 6; h <= 64; ++h) {
        const platform::FontMetrics m = platform::backend().fontMetrics(FontSpec{h, 0, 400, "Lucida Console"});
        ASSERT_LE(m.cellHeight, h) << h;
        ASSERT_GE(m.cellHeight, h - 2) << h;
        ASSERT_GE(m.cellHeight, previous) << h;
        previous = m.cellHeight;
    }
}

// Only an installed proportional face is kept as asked; no fixed pitch is required of it.
TEST(Fonts, AnInstalledProportionalFaceIsKept) {
    if (!QFontDatabase::hasFamily("DejaVu Sans")) GTEST_SKIP() << "DejaVu Sans is not installed";
    const QFontInfo info(makeFont(FontSpec{24, 0, 400, "DejaVu Sans"}));
    EXPECT_EQ(info.family(), "DejaVu Sans");
    EXPECT_FALSE(info.fixedPitch());
}

// Zero, negative, tiny, huge and negative-weight specs must all yield positive cell sizes, with
// the height capped at 2048.
TEST(Fonts, OutOfRangeSpecsGiveUsableMetrics) {
    const FontSpec specs[] = {{0, 0, 0, ""}, {-1, -1, 400, "Lucida Console"}, {1, 1, 1, "Lucida Console"},
                              {100000, 100000, 5000, "x"}, {24, 12, -7, "Lucida Console"}};
    for (const FontSpec& spec : specs) {
        const platform::FontMetrics m = platform::backend().fontMetrics(spec);
        EXPECT_GT(m.cellWidth, 0) << spec.height;
        EXPECT_GT(m.cellHeight, 0) << spec.height;
        EXPECT_LE(m.cellHeight, 2048) << spec.height;
    }
}

// The system fixed font's cell must be taller than it is wide.
TEST(Fonts, SystemFixedFontHasACharacterCell) {
    const platform::FontMetrics m = platform::backend().systemFontMetrics();
    EXPECT_GT(m.cellWidth, 0);
    EXPECT_GT(m.cellHeight, m.cellWidth);
    EXPECT_TRUE(QFontInfo(platform::qt::systemFixedFont()).fixedPitch());
    EXPECT_TRUE(platform::qt::fitsCharacterCells(platform::qt::systemFixedFont()));
}

// The cell face does not depend on which monospace face the system prefers
// (with Noto Sans Mono installed it is that one).
TEST(Fonts, MissingFacesTakeDejaVuSansMonoWhateverTheSystemPrefers) {
    // This is an ASSERT rather than a skip, because the environment is required to provide DejaVu
    // Sans Mono.
    ASSERT_TRUE(QFontDatabase::hasFamily("DejaVu Sans Mono")) << "the install step provides DejaVu Sans Mono";
    EXPECT_EQ(QFontInfo(platform::qt::systemFixedFont()).family(), "DejaVu Sans Mono");
    // Faces that are absent, the empty face and a face named with a non-ASCII byte all resolve to
    // DejaVu Sans Mono.
    for (const char* face : {"Lucida Console", "Courier New", "", "Caf\xE9 Mono"})
        EXPECT_EQ(QFontInfo(makeFont(FontSpec{24, 12, 400, face})).family(), "DejaVu Sans Mono") << face;
}

// At the same 16-pixel size, fitsCharacterCells must accept the monospace face and reject the
// proportional one; the second half is skipped when DejaVu Sans is absent.
TEST(Fonts, CellFitIsMeasuredOverTheCodePage) {
    QFont mono("DejaVu Sans Mono");
    mono.setPixelSize(16);
    EXPECT_TRUE(platform::qt::fitsCharacterCells(mono));
    if (!QFontDatabase::hasFamily("DejaVu Sans")) GTEST_SKIP() << "DejaVu Sans is not installed";
    QFont proportional("DejaVu Sans");
    proportional.setPixelSize(16);
    EXPECT_FALSE(platform::qt::fitsCharacterCells(proportional));
}

}  // namespace
