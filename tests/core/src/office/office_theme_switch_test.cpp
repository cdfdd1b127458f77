// A switch of theme in place: the colours of a style sheet follow their roles into the new
// theme (opacity kept, colours of no role left as they are); a window's inside keeps its
// views and recolours them (sheets, palettes, the office-styled scope styled again, what a
// page styles again in the new colours left as it is, a view with a theme of its own
// brightness left alone), tells each view once; "system" stays the
// platform's colours after the program's dark theme.
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kit;

namespace {

QString cssOf(QColor colour, double alpha = 1)
{
    colour.setAlphaF(float(alpha));
    return cssColour(colour);
}

// A page that styles a label of its own again whenever it is restyled, as pages do when
// the office window's sheet changes.
class RestylingPage : public QWidget {
public:
    explicit RestylingPage(QWidget* parent)
        : QWidget(parent)
        , label(new QLabel(QStringLiteral("Status"), this))
    {
        label->setStyleSheet(colourStyle(themeMuted(parent)));
    }
    QLabel* label;

protected:
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::StyleChange)
            label->setStyleSheet(colourStyle(themeMuted(this)));
    }
};

} // namespace

TEST(OfficeThemeSwitch, StyleSheetColoursFollowTheirRoles)
{
    const AppTheme light = appTheme(Brightness::light), dark = appTheme(Brightness::dark);
    const ColourScheme &l = light.scheme, &d = dark.scheme;
    struct Case {
        QString sheet, expected;
    };
    const Case cases[] = {
        {"color: " + cssOf(l.onSurface) + ";", "color: " + cssOf(d.onSurface) + ";"},
        {"background: " + cssOf(l.surface) + "; border: 1px solid " + cssOf(*l.outlineVariant) + ";",
            "background: " + cssOf(d.surface) + "; border: 1px solid " + cssOf(*d.outlineVariant) + ";"},
        // Muted and outline swap their greys between the themes: each follows its own role.
        {"color: " + cssOf(*l.onSurfaceVariant, 0.5) + "; border-color: " + cssOf(l.outline) + ";",
            "color: " + cssOf(*d.onSurfaceVariant, 0.5) + "; border-color: " + cssOf(d.outline) + ";"},
        {"color: " + l.error.name() + ";", "color: " + d.error.name() + ";"},
        {"background: " + light.pageBackground.name().toUpper() + ";", "background: " + dark.pageBackground.name() + ";"},
        {"background: " + cssOf(mixColour(light.pageBackground, *l.outlineVariant, 0.45)) + ";",
            "background: " + cssOf(mixColour(dark.pageBackground, *d.outlineVariant, 0.45)) + ";"},
        // A colour of no role (a legend's, a hatch's) stays.
        {"color: rgba(15,123,108,1.000); background: #0F7B6C;", "color: rgba(15,123,108,1.000); background: #0F7B6C;"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recolouredStyleSheet(c.sheet, light, dark), c.expected) << c.sheet.toStdString();
        EXPECT_EQ(recolouredStyleSheet(recolouredStyleSheet(c.sheet, light, dark), dark, light).toLower(), c.sheet.toLower())
            << "and back: " << c.sheet.toStdString();
    }
}

TEST(OfficeThemeSwitch, AWindowSwitchesItsInsideInPlace)
{
    const AppTheme light = appTheme(Brightness::light), dark = appTheme(Brightness::dark);
    QWidget top;
    applyTheme(&top, light);
    new QVBoxLayout(&top);
    auto* scope = new QWidget(&top);
    top.layout()->addWidget(scope);
    applyOfficeTheme(scope, officeTheme(light));
    auto* column = new QVBoxLayout(scope);
    auto* muted = new QLabel(QStringLiteral("Muted"));
    muted->setStyleSheet(colourStyle(themeMuted(scope)));
    auto* field = new QLineEdit;
    field->setText(QStringLiteral("kept as typed"));
    auto* page = new RestylingPage(scope);
    column->addWidget(muted);
    column->addWidget(field);
    column->addWidget(page);
    // Outside the office scope, a view given a palette of its own.
    auto* panel = new QWidget(&top);
    QPalette own = panel->palette();
    own.setColor(QPalette::Base, themeSurface(&top));
    panel->setPalette(own);
    // A view that keeps the dark theme whatever the window takes.
    auto* fixed = new QWidget(&top);
    applyTheme(fixed, dark);
    auto* fixedLabel = new QLabel(fixed);
    fixedLabel->setStyleSheet(colourStyle(themeInk(fixed)));
    std::map<const QWidget*, int> told;
    for (QWidget* view : {static_cast<QWidget*>(&top), scope, static_cast<QWidget*>(muted), panel})
        onThemeChange(view, [&told, view] { ++told[view]; });
    std::optional<QColor> inkWhenTold;
    onThemeChange(muted, [&] { inkWhenTold = themeInk(muted); });

    applyTheme(&top, dark);
    EXPECT_EQ(muted->styleSheet(), colourStyle(*dark.scheme.onSurfaceVariant));
    EXPECT_EQ(scope->styleSheet(), officeStyleSheet(officeTheme(dark)));
    // Styled in the new colours by its page, and not recoloured once more: muted in the
    // dark theme is the grey of the outline in the light one.
    EXPECT_EQ(page->label->styleSheet(), colourStyle(*dark.scheme.onSurfaceVariant));
    EXPECT_TRUE(themeIsDark(muted));
    EXPECT_EQ(panel->palette().color(QPalette::Base), dark.scheme.surface);
    EXPECT_EQ(fixedLabel->styleSheet(), colourStyle(dark.scheme.onSurface)) << "a theme of its own stays";
    EXPECT_EQ(inkWhenTold, dark.scheme.onSurface) << "told once the new theme is in effect";
    EXPECT_EQ(field->text(), QStringLiteral("kept as typed"));
    EXPECT_EQ(scope->findChild<QLabel*>(), muted) << "the same views";
    for (const auto& [view, times] : told)
        EXPECT_EQ(times, 1) << view->metaObject()->className();

    applyTheme(&top, dark);
    EXPECT_EQ(told[muted], 1) << "the same theme again switches nothing";
    applyTheme(&top, light);
    EXPECT_EQ(muted->styleSheet(), colourStyle(*light.scheme.onSurfaceVariant));
    EXPECT_EQ(scope->styleSheet(), officeStyleSheet(officeTheme(light)));
    EXPECT_EQ(page->label->styleSheet(), colourStyle(*light.scheme.onSurfaceVariant));
    EXPECT_EQ(panel->palette().color(QPalette::Base), light.scheme.surface);
    EXPECT_EQ(told[muted], 2);
}

TEST(OfficeThemeSwitch, SystemIsThePlatformsColoursAfterDark)
{
    // Offscreen, the platform's palette is light.
    QWidget window;
    applyTheme(&window, appTheme(Brightness::dark));
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128) << "the program's palette is dark";
    EXPECT_EQ(systemBrightness(), Brightness::light);
    applyTheme(&window, appTheme());
}
