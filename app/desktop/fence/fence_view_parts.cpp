/*
 * Builds the widgets around a 3D view and prepares its hole data. `fenceToolbar` turns the
 * presets, the caller's callbacks and any extra widgets into one bar and returns raw pointers to
 * what it made; `fenceStatusLine` does the same for the line of text. Both name their widgets from
 * a prefix, and `fenceBodyStyle` selects on those names, so a page must pass the same prefix to
 * all three. `projectHoles` and `recordsByHole` touch no widgets and keep no state: they filter
 * and index what they are given.
 */
#include "app/desktop/fence/fence_view_parts.h"

#include "app/desktop/desktop_theme.h"
#include "app/desktop/grid/elided_label.h"
#include "core/src/json_values.h"
#include "core/src/office/folding_bar.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace drelk {

// Built on the first call and kept until the program ends, so the returned reference stays good.
// Angles are in radians: the yaw of "From the east" is minus a quarter turn, and the pitch of
// "Plan" stops about 0.001 short of one.
const std::vector<FencePreset>& fencePresets()
{
    static const std::vector<FencePreset> presets{
        {QStringLiteral("Plan"), 1.5697, 0.0},
        {QStringLiteral("From the south"), 0.12, 0.0},
        {QStringLiteral("From the east"), 0.12, -1.5707963267948966},
        {QStringLiteral("Oblique"), 0.5, -0.6},
    };
    return presets;
}

// Compares the whole label, case included; null when no preset button carries it.
QPushButton* FenceToolbar::preset(const QString& label) const
{
    for (QPushButton* button : presets)
        if (button->text() == label)
            return button;
    return nullptr;
}

// The bar is made without a parent, so the caller has to place it. The other widgets sit under the
// bar and are deleted with it, which leaves the pointers in the result valid no longer than the
// bar.
FenceToolbar fenceToolbar(const QString& prefix, FenceToolbarActions actions, const std::vector<QWidget*>& extra)
{
    FenceToolbar out;
    out.bar = new kit::FoldingBar;
    out.bar->setObjectName(prefix + QStringLiteral("Toolbar"));
    out.bar->setAttribute(Qt::WA_StyledBackground);
    out.bar->setMargins(10, 4, 10, 4);
    // Fold ranks: the presets go first, then the export, then "Fit" and the page's own.
    constexpr int presetRank = 3, exportRank = 2, fitRank = 1;

    // Made inside the bar: a widget made without a parent counts as hidden to it.
    out.title = new QLabel(out.bar);
    out.title->setObjectName(prefix + QStringLiteral("Title"));
    out.title->setMinimumHeight(30);
    out.bar->addItem(out.title, kit::FoldingBar::neverFolds);
    for (const FencePreset& preset : fencePresets()) {
        auto* button = new QPushButton(preset.label, out.bar);
        button->setAutoDefault(false);
        // The closure copies the callback because `actions` is gone once this function returns.
        // With the bar as context, the connection ends when the bar is deleted.
        QObject::connect(button, &QPushButton::clicked, out.bar, [on = actions.preset, preset] { on(preset); });
        out.presets.push_back(button);
        out.bar->addItem(button, presetRank);
    }
    out.fit = new QPushButton(QStringLiteral("Fit"), out.bar);
    out.fit->setFlat(true);
    out.fit->setAutoDefault(false);
    QObject::connect(out.fit, &QPushButton::clicked, out.bar, [on = actions.fit] { on(); });
    out.bar->addItem(out.fit, fitRank);
    for (QWidget* widget : extra) {
        widget->setParent(out.bar);
        // `setParent` hides a widget, so without this call the page's own widgets would stay out
        // of the row.
        widget->show();
        out.bar->addItem(widget, fitRank);
    }
    out.exportButton = new QPushButton(QStringLiteral("Export \u25be"), out.bar);
    out.exportButton->setObjectName(prefix + QStringLiteral("Export"));
    out.exportButton->setFlat(true);
    out.exportButton->setAutoDefault(false);
    out.exportButton->setToolTip(QStringLiteral("Save the view"));
    out.exportMenu = new QMenu(out.exportButton);
    for (const auto& [label, format] : {std::pair{QStringLiteral("Image (PNG)\u2026"), QStringLiteral("png")},
                                        std::pair{QStringLiteral("A3 sheet (PDF)\u2026"), QStringLiteral("pdf")}}) {
        QAction* item = out.exportMenu->addAction(label);
        item->setData(format);
        // The format is copied as well: the list of pairs lives no longer than the loop, while the
        // menu item is used long after it.
        QObject::connect(item, &QAction::triggered, out.bar, [on = actions.exportAs, format] { on(format); });
    }
    QObject::connect(out.exportButton, &QPushButton::clicked, out.bar,
                     [button = out.exportButton, menu = out.exportMenu] {
                         // Opens the menu with its top left corner at the button's bottom left
                         // one; `popup` returns at once instead of waiting for a choice.
                         menu->popup(button->mapToGlobal(QPoint(0, button->height())));
                     });
    out.bar->addItem(out.exportButton, exportRank);
    return out;
}

std::pair<QWidget*, ElidedLabel*> fenceStatusLine(const QString& prefix)
{
    auto* line = new QWidget;
    line->setObjectName(prefix + QStringLiteral("Status"));
    // Lets the style sheet from `fenceBodyStyle` paint the background and the top border of this
    // widget.
    line->setAttribute(Qt::WA_StyledBackground);
    line->setFixedHeight(22);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(10, 0, 10, 0);
    auto* text = new ElidedLabel;
    text->setObjectName(prefix + QStringLiteral("StatusText"));
    row->addWidget(text, 1);
    return {line, text};
}

QString fenceBodyStyle(const QWidget* context, const QString& prefix)
{
    // One `arg` call fills all the places together, so text put in for one place is not searched
    // for further ones. With the prefix "fence", "#%6Toolbar" becomes "#fenceToolbar".
    return QStringLiteral("#%6Body { background: %1; }"
                          " #%6Toolbar { border-bottom: 1px solid %2; }"
                          " #%6Panel { border: none; border-left: 1px solid %2; background: %3; }"
                          " #%6Status { background: %4; border-top: 1px solid %2; }"
                          " #%6Empty { color: %5; }")
        .arg(kit::cssColour(desktopDocument(context)), kit::cssColour(kit::themeLine(context)),
             kit::cssColour(kit::themeSurface(context)), kit::cssColour(desktopChrome(context)),
             kit::cssColour(kit::themeMuted(context)), prefix);
}

// Without a list of projects, or with no project of that uuid in it, the result is empty: no
// project, no holes, no uuids.
ProjectHoles projectHoles(const std::optional<std::vector<ProjectOnDevice>>& projects, const QString& projectUuid,
                          const Repository::HolesByInvestigation& groups)
{
    ProjectHoles out;
    if (projects)
        for (const ProjectOnDevice& project : *projects)
            if (project.uuid() == projectUuid) {
                out.project = project;
                break;
            }
    QSet<QString> investigations;
    if (out.project)
        for (const Investigation& investigation : out.project->investigations)
            investigations.insert(investigation.uuid);
    // Holes keep the order of `groups`, not the order of the project's investigations; the set
    // serves only as a quick membership test.
    for (const auto& [investigation, holes] : groups)
        if (investigations.contains(investigation))
            out.holes.insert(out.holes.end(), holes.begin(), holes.end());
    // Filled after the holes are complete, so `uuids[i]` belongs to `holes[i]`.
    for (const LocationOnDevice& hole : out.holes)
        out.uuids << hole.location.uuid;
    return out;
}

// `types` refers to the value inside `records`, so its address outlasts the loop. The caller must
// keep `records` alive and unchanged while using the index, and must not pass a temporary.
// Anything but a JSON object gives an empty index.
QHash<QString, const kit::Json*> recordsByHole(const kit::Json& records)
{
    QHash<QString, const kit::Json*> out;
    if (records.is_object())
        for (const auto& [uuid, types] : records.items())
            out.insert(kit::toQString(uuid), &types);
    return out;
}

} // namespace drelk
