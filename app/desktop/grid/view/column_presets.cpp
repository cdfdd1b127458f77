/*
 * Turns a record type's presets into a menu that narrows the grid to a chosen set of columns.
 * schemaPresets builds the names and key lists, the button keeps them, and a click builds a fresh
 * menu from them. Its entries end in apply, which reads the layout at that moment and hands the
 * keys to the handle's preferences.
 */
#include "app/desktop/grid/view/column_presets.h"

#include "app/grid/open/grid_handle.h"
#include "app/log/reference.h"
#include "core/src/office/empty_state.h"
#include "core/src/office/office_icons.h"
#include "core/src/ui/design_colours.h"

#include <QMenu>

namespace drelk {

ColumnPresetsButton::ColumnPresetsButton(GridHandle& handle, ColumnPresets presets, QWidget* parent)
    : QPushButton(QStringLiteral("Columns"), parent), handle_(handle), presets_(std::move(presets))
{
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Choose the columns shown"));
    // Right to left puts the arrow after the text.
    setLayoutDirection(Qt::RightToLeft);
    setIcon(QIcon(kit::oneToneIcon(kit::icons::chevronDown(), 14, kit::themeMuted(this), devicePixelRatioF())));
    connect(this, &QPushButton::clicked, this, [this] { openMenu(); });
}

ColumnPresets schemaPresets(const RecordTypeSchema& type, bool acrossProject)
{
    ColumnPresets presets;
    // Across a project, a preset of depth and type becomes location_uuid, depth, type.
    for (const SchemaPreset& preset : type.presets)
        presets.emplace_back(preset.name,
                             acrossProject ? QStringList{QStringLiteral("location_uuid")} + preset.fields : preset.fields);
    return presets;
}

ColumnPresets schemaPresets(const Reference* reference, const std::optional<QString>& recordType, bool acrossProject)
{
    const RecordTypePtr type = reference && reference->schema ? reference->schema->type(recordType) : nullptr;
    return type ? schemaPresets(*type, acrossProject) : ColumnPresets{};
}

void ColumnPresetsButton::apply(GridHandle& handle, const std::optional<QStringList>& keys)
{
    QStringList all;
    if (const RecordTypePtr layout = handle.controller().layout())
        for (const FieldSpec& field : layout->fields)
            all << field.key;
    // Absent keys stand for the whole layout, while an empty list is passed on as it is.
    handle.prefs().showOnly(keys.value_or(all), all);
}

QMenu* ColumnPresetsButton::openMenu()
{
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed, so the returned pointer must not be kept.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    GridHandle* handle = &handle_;
    for (const auto& [name, keys] : presets_)
        connect(menu->addAction(name), &QAction::triggered, this,
                [handle, keys] { apply(*handle, keys); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("All columns")), &QAction::triggered, this,
            [handle] { apply(*handle, std::nullopt); });
    menu->popup(mapToGlobal(QPoint(0, height())));
    return menu;
}

} // namespace drelk
