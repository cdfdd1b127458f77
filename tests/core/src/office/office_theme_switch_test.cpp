// A theme switch in place: the colours of a style sheet follow their roles into the new
// theme (alpha kept, colours of no role left as they are), the views that carry the
// office style take it again, and the views themselves are the same ones.
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kit;

namespace {

QString css(QColor colour, double alpha = 1)
{
    colour.setAlphaF(alpha);
    return cssColour(colour);
}

} // namespace

TEST(OfficeThemeSwitch, ColoursFollowTheirRoles)
{
    const AppTheme light = appTheme(Brightness::light), dark = appTheme(Brightness::dark);
    const ColourScheme &l = light.scheme, &d = dark.scheme;
    struct Case {
        QString sheet, expected;
    };
    const Case cases[] = {
        {"color: " + css(l.onSurface) + ";", "color: " + css(d.onSurface) + ";"},
        {"background: " + css(l.surface) + "; border: 1px solid " + css(*l.outlineVariant) + ";",
         "background: " + css(d.surface) + "; border: 1px solid " + css(*d.outlineVariant) + ";"},
        {"color: " + css(*l.onSurfaceVariant, 0.5) + ";", "color: " + css(*d.onSurfaceVariant, 0.5) + ";"},
        {"color: " + l.error.name() + ";", "color: " + d.error.name() + ";"},
        {"background: " + light.pageBackground.name(QColor::HexRgb).toUpper() + ";",
         "background: " + dark.pageBackground.name() + ";"},
        // A colour of no role (a brand colour, a hatch) stays.
        {"color: rgba(15,123,108,1.000); background: #0F7B6C;", "color: rgba(15,123,108,1.000); background: #0F7B6C;"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recolouredStyleSheet(c.sheet, light, dark), c.expected) << c.sheet.toStdString();
    // And back again.
    for (const Case& c : cases)
        EXPECT_EQ(recolouredStyleSheet(recolouredStyleSheet(c.sheet, light, dark), dark, light).toLower(),
                  c.sheet.toLower())
            << c.sheet.toStdString();
}

TEST(OfficeThemeSwitch, AWindowIsRecolouredInPlace)
{
    const AppTheme light = appTheme(Brightness::light), dark = appTheme(Brightness::dark);
    QWidget top;
    applyTheme(&top, light);
    auto* scope = new QWidget(&top);
    applyOfficeTheme(scope, officeTheme(light));
    auto* column = new QVBoxLayout(scope);
    auto* label = new QLabel(QStringLiteral("Muted"));
    label->setStyleSheet(colourStyle(themeMuted(scope)));
    auto* field = new QLineEdit;
    field->setText(QStringLiteral("kept as typed"));
    column->addWidget(label);
    column->addWidget(field);

    applyTheme(&top, dark);
    switchOfficeTheme(&top, light, dark);
    EXPECT_EQ(label->styleSheet(), colourStyle(*dark.scheme.onSurfaceVariant));
    EXPECT_EQ(scope->styleSheet(), officeStyleSheet(officeTheme(dark)));
    EXPECT_TRUE(themeIsDark(label));
    EXPECT_EQ(field->text(), QStringLiteral("kept as typed"));
    EXPECT_EQ(top.findChild<QLabel*>(), label) << "the same views";
}
