#include "Launcher.Zelm/Styles/Fonts.h"
#include "Launcher.Zelm/Styles/PixmapPrefetch.h"
#include "Launcher.Zelm/Styles/StyleLoader.h"
#include "Launcher.Zelm/Views/DataValidationErrors.h"
#include "Launcher.Zelm/Views/Window.h"
#include "Pixels.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPixmapCache>
#include <QPushButton>
#include <QRawFont>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace ViewTests;
using Launcher::Zelm::Styles::Fonts;
using Launcher::Zelm::Styles::PixmapPrefetch;
using Launcher::Zelm::Styles::StyleLoader;
using Launcher::Zelm::Views::DataValidationErrors;
using Launcher::Zelm::Views::Window;

namespace {

// The launcher window's own background, which is what a probe reads where a widget paints nothing.
constexpr QRgb Black = 0x000000;

// Gives each test its own window. Widgets parented to it are deleted with it, so tests create them
// with new and never delete them.
class ThemeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StyleLoader::Load(*qApp); }

    void SetUp() override { host_ = std::make_unique<Window>(); }

    // Puts the widget at (20, 20) of a shown launcher window and waits until it can be driven.
    template <class W>
    W* Place(W* widget, QSize size)
    {
        // setParent() hides a widget, but it appears together with the window as long as the
        // window is shown afterwards. Keep this call before show().
        widget->setParent(host_.get());
        widget->setFixedSize(size);
        widget->move(20, 20);
        // Leaves 20 px free on each side, so the pointer has room in the window outside the
        // widget.
        host_->resize(size + QSize(40, 40));
        host_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
        return widget;
    }

    template <class W>
    static W* Classed(W* widget, const QString& styleClass)
    {
        // Style sheet rules that select on a property are matched when the widget is polished, so
        // the class is set before the widget is shown. A later change needs a new polish.
        widget->setProperty("class", QStringList{styleClass});
        return widget;
    }

    void Hover(QWidget* widget)
    {
        // From outside first: the pointer may already rest on the target's centre, and a button
        // takes the hover state from a move inside it.
        QTest::mouseMove(host_.get(), QPoint(1, 1));
        // The failure of the ASSERT below leaves only this helper; the calling test goes on with
        // its failure recorded.
        QTest::mouseMove(widget, widget->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget->underMouse(); }));
    }

    void Focus(QWidget* widget)
    {
        // A widget has the focus only in the active window, so the window is activated and waited
        // for before the focus is set.
        host_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host_.get()));
        widget->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return widget->hasFocus(); }));
    }

    std::unique_ptr<Window> host_;
};

TEST_F(ThemeTest, WindowIsBlackAndFrameless)
{
    host_->resize(60, 40);
    host_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    const QImage image = Grab(*host_);
    EXPECT_EQ(Hex(Rgb(image, 0, 0)), Hex(Black));
    // The window is 60 x 40, so (59, 39) is its last pixel, opposite the corner probed above.
    EXPECT_EQ(Hex(Rgb(image, 59, 39)), Hex(Black));
    EXPECT_TRUE(host_->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(ThemeTest, HorizontalSeparatorIsOneGreyLine)
{
    auto* separator = Classed(new QFrame(host_.get()), "HorizontalSeparator");
    auto* layout = new QVBoxLayout(host_.get());
    layout->addWidget(separator);
    // The stretch takes up the spare height, so the separator gets only the height it asks for.
    layout->addStretch();
    host_->resize(100, 60);
    host_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    EXPECT_EQ(separator->height(), 1);
    const QImage image = Grab(*separator);
    // Counts the pixels that are not #303030; zero means the whole line has that colour.
    EXPECT_EQ(Count(image, image.rect(), [](QRgb p) { return p != 0x303030; }), 0);
}

TEST_F(ThemeTest, DisabledPrimaryButtonKeepsItsLookUnderThePointer)
{
    auto* button = Place(Classed(new QPushButton(QStringLiteral("ИГРАТЬ")), "PrimaryButton"),
                         QSize(120, 30));
    // The enabled look is checked first, so the grey found later is known to come from disabling
    // the button.
    const QImage enabled = Grab(*button);
    EXPECT_EQ(Hex(Rgb(enabled, 2, 2)), "#FFBA00");

    button->setEnabled(false);
    // The resting state comes first because Hover() leaves the pointer on the button.
    for (bool hovered : {false, true}) {
        SCOPED_TRACE(hovered ? "under the pointer" : "at rest");
        if (hovered)
            Hover(button);
        const QImage image = Grab(*button);
        EXPECT_EQ(Hex(Rgb(image, 2, 2)), "#9E9E9E");
        // In a 120 x 30 button (117, 27) mirrors (2, 2), so both ends of the background are
        // covered.
        EXPECT_EQ(Hex(Rgb(image, 117, 27)), "#9E9E9E");
        EXPECT_EQ(Hex(TextColour(image, image.rect(), 0x9E9E9E)), "#212121");
    }
}

TEST_F(ThemeTest, PrimaryButtonUnderThePointerLightens)
{
    auto* button = Place(Classed(new QPushButton(QStringLiteral("ОК")), "PrimaryButton"), QSize(100, 30));
    Hover(button);
    const QImage image = Grab(*button);
    EXPECT_EQ(Hex(Rgb(image, 2, 2)), "#FFD83B");
    // The hovered background has to be passed here, since only pixels far from it count as text.
    EXPECT_EQ(Hex(TextColour(image, image.rect(), 0xFFD83B)), "#212121");
}

TEST_F(ThemeTest, OutlineButtonStates)
{
    auto* button = Place(Classed(new QPushButton(QStringLiteral("ВЫЙТИ ИЗ АККАУНТА")), "OutlineButton"),
                         QSize(200, 40));
    struct Case {
        const char* Name;
        bool Enabled;
        QString Border;
        QRgb Text;
    };
    for (const Case& c : {Case{"under the pointer", true, "#AF2626", 0xD34D4D},
                          Case{"disabled under the pointer", false, "#9E9E9E", 0x9E9E9E}}) {
        SCOPED_TRACE(c.Name);
        button->setEnabled(c.Enabled);
        // Hover() moves out and back in, so the button gets a new enter move after its enabled
        // state has changed.
        Hover(button);
        const QImage image = Grab(*button);
        EXPECT_EQ(Hex(Rgb(image, 0, 0)), c.Border);
        EXPECT_EQ(Hex(Rgb(image, 199, 20)), c.Border);
        EXPECT_EQ(Hex(Rgb(image, 3, 3)), Hex(Black)); // transparent: the window shows through
        // The inset keeps the border out of the count. A border one pixel wide already has 2 * 200
        // + 2 * 38 = 476 pixels here and could outnumber those of the text.
        EXPECT_EQ(Hex(TextColour(image, image.rect().adjusted(2, 2, -2, -2), Black)), Hex(c.Text));
    }
}

TEST_F(ThemeTest, TransparentButtonPaintsNoBackgroundHoveredOrPressed)
{
    auto* button = Place(Classed(new QPushButton, "TransparentButton"), QSize(40, 30));
    // Despite its name this returns the number of pixels that are not black, so zero is the
    // passing result.
    const auto allBlack = [&] {
        const QImage image = Grab(*button);
        return Count(image, image.rect(), [](QRgb p) { return p != Black; });
    };
    Hover(button);
    EXPECT_EQ(allBlack(), 0);
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    // Without this check a press that never reached the button would pass as a pressed look.
    ASSERT_TRUE(button->isDown());
    EXPECT_EQ(allBlack(), 0);
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
}

TEST_F(ThemeTest, InputFieldBorderFollowsFocusNotThePointer)
{
    // A second field that can hold the focus, so the tested one can be checked without it. It ends
    // at x = 9 and so stays clear of the field placed at (20, 20).
    auto* other = new QLineEdit(host_.get());
    other->setGeometry(0, 0, 10, 10);
    auto* field = Place(Classed(new QLineEdit, "InputField"), QSize(200, 40));
    Focus(other);
    // Reads the border in the middle of the left edge and also requires two opposite corners to
    // match.
    const auto border = [&] {
        const QImage image = Grab(*field);
        EXPECT_EQ(Rgb(image, 0, 0), Rgb(image, 199, 39));
        return Hex(Rgb(image, 0, 20));
    };
    EXPECT_EQ(border(), "#7E7E7E") << "at rest";
    Hover(field);
    EXPECT_EQ(border(), "#7E7E7E") << "under the pointer";
    Focus(field);
    EXPECT_EQ(border(), "#FFBA00") << "focused under the pointer";
    // The focus stays where it is while the pointer leaves, which separates the effect of the
    // focus from that of hovering.
    QTest::mouseMove(host_.get(), QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !field->underMouse(); }));
    EXPECT_EQ(border(), "#FFBA00") << "focused";
    Focus(other);
    EXPECT_EQ(border(), "#7E7E7E") << "after losing the focus";
}

TEST_F(ThemeTest, InvalidInputFieldHasTheErrorBorderAlsoFocused)
{
    auto* other = new QLineEdit(host_.get());
    other->setGeometry(0, 0, 10, 10);
    auto* field = Place(Classed(new QLineEdit, "InputField"), QSize(200, 40));
    Focus(other);
    field->setProperty("class", QStringList{"InputField", "invalid"});
    // The field has already been polished, so the new class takes effect only after the style is
    // removed and applied again.
    field->style()->unpolish(field);
    field->style()->polish(field);
    EXPECT_EQ(Hex(Rgb(Grab(*field), 0, 20)), "#AF2626");
    Focus(field);
    EXPECT_EQ(Hex(Rgb(Grab(*field), 0, 20)), "#AF2626");
}

TEST_F(ThemeTest, ValidationErrorsShowOneRedLineEachEightPixelsBelowTheField)
{
    auto* field = Classed(new QLineEdit, "InputField");
    auto* wrapper = new DataValidationErrors(field);
    // Taken before any error is set; the last check compares with it to see that clearing the
    // errors gives the space back.
    const int restingHeight = wrapper->sizeHint().height();
    EXPECT_EQ(restingHeight, field->sizeHint().height()) << "no errors take no space";

    wrapper->SetErrors({QStringLiteral("Введите e-mail"), QStringLiteral("Неверный формат")});
    wrapper->setParent(host_.get());
    wrapper->setFixedWidth(300);
    wrapper->move(20, 20);
    host_->resize(340, 200);
    host_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    // The wrapper grows when its layout is processed, which can be after the window is exposed. A
    // grab taken earlier could cut off the lines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wrapper->height() > field->height(); }));

    const QImage image = Grab(*wrapper);
    // Red has to be more than twice green and blue. #D34D4D passes, as 211 > 2 * 77, and its
    // darker edge shades on black keep roughly that ratio; the grey #7E7E7E and the amber #FFBA00
    // do not pass.
    const auto red = [](QRgb p) { return qRed(p) > 0x40 && qRed(p) > 2 * qGreen(p) && qRed(p) > 2 * qBlue(p); };
    // Rows with red ink, collected into bands.
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < image.height(); ++y) {
        if (Count(image, QRect(0, y, image.width(), 1), red) == 0)
            continue;
        // A row directly below the last band extends it, any other row opens a new one. Red rows
        // 60, 61, 62 and 80, 81 become the bands {60, 62} and {80, 81}, one for each line of text.
        if (!bands.empty() && bands.back().second == y - 1)
            bands.back().second = y;
        else
            bands.push_back({y, y});
    }
    ASSERT_EQ(bands.size(), 2u);
    const int fieldBottom = field->geometry().bottom();
    EXPECT_GE(bands[0].first, fieldBottom + 1 + DataValidationErrors::ErrorListTopMargin);

    const auto lines = wrapper->findChildren<QLabel*>();
    ASSERT_EQ(lines.size(), 2);
    // The number 8 is written out, so this check pins the margin's value, while the band check
    // above follows the constant.
    EXPECT_EQ(lines[0]->mapTo(wrapper, QPoint(0, 0)).y(), fieldBottom + 1 + 8);
    // The second line starts right where the first ends, with no extra spacing.
    EXPECT_EQ(lines[1]->mapTo(wrapper, QPoint(0, 0)).y(), fieldBottom + 1 + 8 + lines[0]->height());
    EXPECT_EQ(QFontInfo(lines[0]->font()).family(), Fonts::Stratum2Regular);
    EXPECT_EQ(lines[0]->font().pixelSize(), 14);
    // Covers what lies below the field. With the field's bottom at 39 and an image 100 px high it
    // starts at row 40 and has 60 rows.
    const QRect list(0, fieldBottom + 1, image.width(), image.height() - fieldBottom - 1);
    EXPECT_EQ(Hex(TextColour(image, list, Black)), "#D34D4D");

    wrapper->SetErrors({});
    EXPECT_EQ(wrapper->sizeHint().height(), restingHeight);
}

TEST(FontResources, EachFamilyIsOneFaceOfItsWeightWithCyrillic)
{
    // This test has no fixture, so it loads the fonts and styles itself.
    StyleLoader::Load(*qApp);
    struct Case {
        QString Family;
        int Weight;
    };
    for (const Case& c : {Case{Fonts::Stratum2Bold, 700}, Case{Fonts::Stratum2Medium, 500},
                          Case{Fonts::Stratum2Regular, 400}}) {
        SCOPED_TRACE(c.Family.toStdString());
        // The family name is also the file name, so renaming one without the other fails the test
        // here.
        QFile file(QStringLiteral(":/Assets/Fonts/%1.ttf").arg(c.Family));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QRawFont raw(file.readAll(), 14);
        ASSERT_TRUE(raw.isValid());
        EXPECT_EQ(raw.familyName(), c.Family);
        const QByteArray os2 = raw.fontTable("OS/2");
        // The weight is read from bytes 4 and 5, so the table needs at least 6 bytes.
        ASSERT_GE(os2.size(), 6);
        // The field is big-endian: 700 is stored as 0x02 0xBC, and 2 * 256 + 188 = 700. The casts
        // keep bytes above 127 from turning negative.
        EXPECT_EQ(quint8(os2[4]) << 8 | quint8(os2[5]), c.Weight); // usWeightClass
        EXPECT_TRUE(raw.supportsCharacter(QChar(0x041E)) && raw.supportsCharacter(QChar(0x041A))); // О, К

        const QFont font(c.Family);
        EXPECT_EQ(QFontInfo(font).family(), c.Family);
        const QStringList styles = QFontDatabase::styles(c.Family);
        // More than one style would mean that several faces were registered under the same family
        // name.
        ASSERT_EQ(styles.size(), 1);
        EXPECT_EQ(QFontDatabase::weight(c.Family, styles.first()), c.Weight);
    }
    // A text no launcher style names a family for keeps the default family.
    QLabel plain(QStringLiteral("текст"));
    // The style sheet sets a widget's font only when the widget is polished, and this label is
    // never shown, so the polish is forced.
    plain.ensurePolished();
    EXPECT_FALSE(Fonts::Families().contains(QFontInfo(plain.font()).family()));
}

TEST(Assets, EachImageHasItsTableSize)
{
    const std::pair<const char*, QSize> table[] = {
        {":/Assets/bg.png", {1100, 537}},
        {":/Assets/emblem.png", {42, 32}},
        {":/Assets/emblem.ico", {42, 32}},
        {":/Assets/Icons/avatar.png", {32, 32}},
        {":/Assets/Icons/gear.png", {23, 23}},
        {":/Assets/Icons/Buttons/close-default.png", {12, 12}},
        {":/Assets/Icons/Buttons/close-hover.png", {12, 12}},
        {":/Assets/Icons/Buttons/collapse-default.png", {11, 1}},
        {":/Assets/Icons/Buttons/collapse-hover.png", {11, 1}},
        {":/Assets/Icons/Flags/flag-border-default.png", {22, 18}},
        {":/Assets/Icons/Flags/flag-border-hover.png", {22, 18}},
        {":/Assets/Icons/Flags/flag-en.png", {16, 12}},
        {":/Assets/Icons/Flags/flag-ru.png", {16, 12}},
        {":/Assets/Icons/Socials/vk-default.png", {19, 11}},
        {":/Assets/Icons/Socials/vk-hover.png", {19, 11}},
        {":/Assets/Icons/Socials/tg-default.png", {16, 14}},
        {":/Assets/Icons/Socials/tg-hover.png", {16, 14}},
        {":/Assets/Icons/Socials/dc-default.png", {18, 14}},
        {":/Assets/Icons/Socials/dc-hover.png", {18, 14}},
    };
    for (const auto& [path, size] : table) {
        SCOPED_TRACE(path);
        QImageReader reader(QString::fromLatin1(path));
        EXPECT_EQ(reader.imageCount(), 1);
        const QImage image = reader.read();
        // A failed read gives a null image of size 0 x 0, so the failure shows up here together
        // with the reader's error text.
        EXPECT_EQ(image.size(), size) << reader.errorString().toStdString();
        EXPECT_TRUE(image.hasAlphaChannel());
    }

    // The icon directory: one 42 x 32 entry of 32 bits per pixel, and its bitmap header agrees.
    QFile icon(QStringLiteral(":/Assets/emblem.ico"));
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    const QByteArray data = icon.readAll();
    // The fixed parts at the start are the 6-byte header, one 16-byte directory entry and the
    // 40-byte bitmap header. The offsets used below stay within these 62 bytes.
    ASSERT_GE(data.size(), 6 + 16 + 40);
    // Reads a little-endian 16-bit number: the bytes 0x20 0x00 give 32.
    const auto u16 = [&](int at) { return quint8(data[at]) | quint8(data[at + 1]) << 8; };
    EXPECT_EQ(u16(4), 1);                        // image count
    EXPECT_EQ(quint8(data[6]), 42);              // width
    EXPECT_EQ(quint8(data[7]), 32);              // height
    EXPECT_EQ(u16(6 + 6), 32);                   // bits per pixel
    // The bitmap header is expected right after the single directory entry, at 6 + 16 = 22, with
    // its bit count 14 bytes further on. A second entry would move it.
    EXPECT_EQ(u16(6 + 16 + 14), 32);             // the bitmap's own bit count
}

// The cascade's order: the shared sheet first, then the areas from the top of the window down.
// Each sheet's own text must appear in the application's sheet, whole and after the one before.
TEST(StyleLoading, TheApplicationCarriesEverySheetWholeInTheFixedOrder)
{
    const QStringList order{QStringLiteral(":/Styles/Styles.qss"),
                            QStringLiteral(":/Styles/HeaderStyles.qss"),
                            QStringLiteral(":/Styles/NavigationStyles.qss"),
                            QStringLiteral(":/Styles/ContentStyles.qss"),
                            QStringLiteral(":/Styles/Content/AuthFormStyles.qss"),
                            QStringLiteral(":/Styles/Content/SettingsFormStyles.qss"),
                            QStringLiteral(":/Styles/FooterStyles.qss")};
    EXPECT_EQ(StyleLoader::SheetPaths(), order);

    StyleLoader::Load(*qApp);
    const QString applied = qApp->styleSheet();
    EXPECT_TRUE(qApp->windowIcon().availableSizes().contains(QSize(42, 32)));
    qsizetype end = 0;
    for (const QString& path : order) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(file.readAll()).trimmed();
        ASSERT_FALSE(text.isEmpty());
        const qsizetype at = applied.indexOf(text, end);
        ASSERT_GE(at, end) << "missing, or before the sheet ahead of it";
        end = at + text.size();
    }
}

} // namespace

TEST(PixmapPrefetch, KeyIsTheOneQPixmapLoadingCachesUnder)
{
    for (const char* path : {":/Assets/bg.png", ":/Assets/emblem.png"}) {
        SCOPED_TRACE(path);
        // An entry left by an earlier load could otherwise satisfy the lookup, so only the load
        // below may fill the cache.
        QPixmapCache::clear();
        const QPixmap loaded(QString::fromLatin1(path));
        ASSERT_FALSE(loaded.isNull());
        QPixmap cached;
        EXPECT_TRUE(QPixmapCache::find(PixmapPrefetch::CacheKey(QString::fromLatin1(path)), &cached));
        // Equal cache keys mean both pixmaps share the same data; a separate pixmap with the same
        // picture would have another key.
        EXPECT_EQ(cached.cacheKey(), loaded.cacheKey());
    }
}

TEST(PixmapPrefetch, FillsTheCacheWithThePixmapLoadingWouldMake)
{
    for (const char* name : {":/Assets/bg.png", ":/Assets/emblem.png"}) {
        SCOPED_TRACE(name);
        const QString path = QString::fromLatin1(name);
        QPixmapCache::clear();
        const QImage reference = QPixmap(path).toImage();
        // Loading the reference has just cached the pixmap. It has to be removed again, or the
        // lookup below would succeed without any prefetching.
        QPixmapCache::clear();

        QObject context;
        // The second path names no existing image; it must neither keep the future from finishing
        // nor prevent the first one from being cached.
        const QFuture<void> done = PixmapPrefetch::Start(&context, {path, QStringLiteral(":/Assets/missing.png")});
        // qWaitFor() processes events while it waits, so work that is handed back to this thread
        // can complete.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }));
        QPixmap prefetched;
        ASSERT_TRUE(QPixmapCache::find(PixmapPrefetch::CacheKey(path), &prefetched));
        EXPECT_EQ(QPixmap(path).cacheKey(), prefetched.cacheKey()); // loading finds it
        EXPECT_EQ(prefetched.toImage(), reference);
    }
}

TEST(PixmapPrefetch, FillCacheWaitsForTheDecodingAndFillsTheCacheWithoutTheEventLoop)
{
    const QString path = QStringLiteral(":/Assets/bg.png");
    QPixmapCache::clear();
    QObject context;
    const QFuture<void> done = PixmapPrefetch::Start(&context, {path});
    PixmapPrefetch::FillCache(); // no turn of the event loop in between
    QPixmap filled;
    ASSERT_TRUE(QPixmapCache::find(PixmapPrefetch::CacheKey(path), &filled));
    EXPECT_EQ(QPixmap(path).cacheKey(), filled.cacheKey()); // loading finds it

    // The watcher's turn comes later and keeps the pixmap already there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }));
    QPixmap after;
    ASSERT_TRUE(QPixmapCache::find(PixmapPrefetch::CacheKey(path), &after));
    EXPECT_EQ(after.cacheKey(), filled.cacheKey());
}
