#include "core/src/ui/theme_switch.h"

#include "core/src/ui/design_colours.h"
#include "core/src/ui/shared_views.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace kit {

namespace {

// True while a switch recolours a window's inside: the themes it applies to views inside
// do not start switches of their own.
bool switching = false;

// The colours of a theme by role, in one order for every theme, with the mixes of them
// that views are given in style sheets and palettes: the selected row, the tertiary fill
// and the office chrome and ribbon panel (office_theme.h).
std::vector<QRgb> roleColours(const AppTheme& theme)
{
    const ColourScheme& s = theme.scheme;
    const bool dark = s.brightness == Brightness::dark;
    const QColor line = s.outlineVariant.value_or(s.onBackground);
    const QColor chrome = mixColour(theme.pageBackground, line, 0.45);
    const std::vector<QColor> colours{s.onSurface, s.surface, theme.pageBackground, s.primary, s.onPrimary,
        s.onSurfaceVariant.value_or(s.onSurface), line, s.outline, theme.divider, s.primaryContainer.value_or(s.primary),
        s.onPrimaryContainer, s.onBackground, s.error, s.onError, s.errorContainer.value_or(s.error),
        s.onErrorContainer.value_or(s.onError), mixColour(s.primary, s.surface, dark ? 0.78 : 0.82), tertiaryFill(dark),
        chrome, mixColour(s.surface, chrome, 0.25)};
    std::vector<QRgb> out;
    out.reserve(colours.size());
    for (const QColor& colour : colours)
        out.push_back(colour.rgb() & RGB_MASK);
    return out;
}

// Each colour (without its opacity) of the old theme's roles to the new theme's colour of
// the first role that has it.
class ColourMap {
public:
    ColourMap(const AppTheme& from, const AppTheme& to)
    {
        const std::vector<QRgb> before = roleColours(from), after = roleColours(to);
        for (size_t i = 0; i < before.size(); ++i)
            if (!find(before[i]))
                pairs_.emplace_back(before[i], after[i]);
    }
    // The colour in the new theme, opacity kept, or none for a colour of no role.
    std::optional<QColor> operator()(const QColor& colour) const
    {
        const std::optional<QRgb> to = find(colour.rgb() & RGB_MASK);
        if (!to)
            return std::nullopt;
        QColor out = QColor::fromRgb(*to);
        out.setAlphaF(colour.alphaF());
        return out;
    }

private:
    std::optional<QRgb> find(QRgb rgb) const
    {
        const auto at = std::find_if(pairs_.begin(), pairs_.end(), [rgb](const auto& pair) { return pair.first == rgb; });
        return at == pairs_.end() ? std::nullopt : std::optional(at->second);
    }
    std::vector<std::pair<QRgb, QRgb>> pairs_;
};

QString recolouredSheet(const QString& sheet, const ColourMap& map)
{
    static const QRegularExpression colour(
        QStringLiteral(R"(rgba\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*([0-9.]+)\s*\)|#([0-9A-Fa-f]{6})\b)"));
    QString out;
    qsizetype done = 0;
    for (auto it = colour.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const bool hex = match.capturedLength(5) > 0;
        QColor found = hex ? QColor::fromRgb(match.captured(5).toUInt(nullptr, 16))
                           : QColor(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        if (!hex)
            found.setAlphaF(match.captured(4).toFloat());
        const std::optional<QColor> next = map(found);
        if (!next)
            continue;
        out += QStringView(sheet).mid(done, match.capturedStart() - done);
        out += hex ? next->name() : cssColour(*next);
        done = match.capturedEnd();
    }
    if (done == 0)
        return sheet;
    out += QStringView(sheet).mid(done);
    return out;
}

// Recolours the colours set in the palette; whether any changed.
bool recolourPalette(QPalette& palette, const ColourMap& map)
{
    bool changed = false;
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            if (r == QPalette::NoRole || !palette.isBrushSet(g, r) || palette.brush(g, r).style() != Qt::SolidPattern)
                continue;
            if (const std::optional<QColor> next = map(palette.color(g, r)); next && *next != palette.color(g, r)) {
                palette.setColor(g, r, *next);
                changed = true;
            }
        }
    return changed;
}

class ThemeChangeHook : public QObject {
public:
    ThemeChangeHook(QWidget* view, std::function<void()> restyle)
        : QObject(view)
        , restyle_(std::move(restyle))
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == themeChangeEvent())
            restyle_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> restyle_;
};

// The views inside `parent`, depth first, parents before children, apart from those with
// a theme of their own of another brightness than `from` (with all inside them); the
// style sheets and palettes of views without a theme of their own are recoloured.
void recolourInside(QWidget* parent, const AppTheme& from, const ColourMap& map, std::vector<QPointer<QWidget>>& views)
{
    const QObjectList children = parent->children();
    for (QObject* child : children) {
        auto* view = qobject_cast<QWidget*>(child);
        if (!view)
            continue;
        if (const AppTheme* own = ownTheme(view)) {
            if (own->scheme.brightness != from.scheme.brightness)
                continue;
        } else {
            if (const QString sheet = view->styleSheet(); !sheet.isEmpty())
                if (QString next = recolouredSheet(sheet, map); next != sheet)
                    view->setStyleSheet(next);
            // Palettes under a style sheet are the sheet's to set, and it sets them anew.
            if (view->testAttribute(Qt::WA_SetPalette) && !view->testAttribute(Qt::WA_StyleSheet)) {
                QPalette palette = view->palette();
                if (recolourPalette(palette, map))
                    view->setPalette(palette);
            }
        }
        views.emplace_back(view);
        recolourInside(view, from, map, views);
    }
}

} // namespace

void applyTheme(QWidget* widget, const AppTheme& theme) { applyStyledTheme(widget, theme, {}); }

void applyStyledTheme(QWidget* widget, const AppTheme& theme, ThemeStyling styling)
{
    const AttachedTheme attached = attachTheme(widget, theme, std::move(styling));
    const ColourScheme& s = theme.scheme;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, theme.pageBackground);
    palette.setColor(QPalette::WindowText, s.onSurface);
    palette.setColor(QPalette::Base, s.surface);
    palette.setColor(QPalette::AlternateBase, theme.pageBackground);
    palette.setColor(QPalette::Text, s.onSurface);
    palette.setColor(QPalette::Button, s.surface);
    palette.setColor(QPalette::ButtonText, s.onSurface);
    palette.setColor(QPalette::Highlight, s.primary);
    palette.setColor(QPalette::HighlightedText, s.onPrimary);
    palette.setColor(QPalette::PlaceholderText, s.onSurfaceVariant.value_or(s.onSurface));
    palette.setColor(QPalette::Mid, s.outlineVariant.value_or(s.onBackground));
    // What cannot be used now reads as such: its text at 38 % of the ink.
    QColor disabledInk = s.onSurface;
    disabledInk.setAlphaF(0.38);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledInk);
    widget->setPalette(palette);
    // Views below a style sheet (the office window's inside) take the application's
    // palette instead of their parents', so a window's theme is the application's too.
    if (widget->isWindow()) {
        systemBrightness();
        QApplication::setPalette(palette);
        // Menus and tooltips are windows of their own: they take the application's font
        // (set only when it differs: every view lays itself out again for a new one).
        if (QApplication::font() != theme.font)
            QApplication::setFont(theme.font);
    }
    widget->setFont(theme.font);
    // Filled on its first theme; a widget that paints its own shape since (a dialog's card) keeps doing so.
    if (!attached.replaced)
        widget->setAutoFillBackground(true);
    if (attached.styling)
        attached.styling(widget, theme);
    const std::optional<AppTheme>& before = attached.replaced;
    if (before && before->scheme.brightness != theme.scheme.brightness && !switching) {
        switching = true;
        switchThemeInside(widget, *before, theme);
        switching = false;
    }
}

QEvent::Type themeChangeEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void onThemeChange(QWidget* view, std::function<void()> restyle) { new ThemeChangeHook(view, std::move(restyle)); }

void switchThemeInside(QWidget* root, const AppTheme& from, const AppTheme& to)
{
    const ColourMap map(from, to);
    const bool updates = root->updatesEnabled();
    root->setUpdatesEnabled(false);
    std::vector<QPointer<QWidget>> views{root};
    recolourInside(root, from, map, views);
    // The views with a theme of their own take the new one only now: views that style
    // themselves again when restyled (on the office sheet's change) do so in the new
    // colours, which the recolouring above must not see as old ones (the two themes
    // share some greys, in other roles).
    for (size_t i = 1; i < views.size(); ++i)
        if (QWidget* view = views[i]; view && ownTheme(view))
            applyTheme(view, to);
    QEvent changed(themeChangeEvent());
    for (const QPointer<QWidget>& view : views)
        if (view)
            QCoreApplication::sendEvent(view, &changed);
    root->setUpdatesEnabled(updates);
}

QString recolouredStyleSheet(const QString& sheet, const AppTheme& from, const AppTheme& to)
{
    return recolouredSheet(sheet, ColourMap(from, to));
}

} // namespace kit
