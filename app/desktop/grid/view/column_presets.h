#pragma once
// The "Columns" menu of a record grid's header bar: named sets of columns and "All
// columns". Choosing one hides every column of the layout the set does not name; the
// order and widths stay. `apply` does the same for the workspace's commands.

#include <QPushButton>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class QMenu;

namespace drelk {

class GridHandle;
class Reference;
struct RecordTypeSchema;

// Preset name to the field keys it shows, in order.
using ColumnPresets = std::vector<std::pair<QString, QStringList>>;

// The presets of a record type's schema, in its order; across a project each shows the
// hole ("location_uuid") first.
ColumnPresets schemaPresets(const RecordTypeSchema& type, bool acrossProject);
// The same for a record type of the reference's schema; none for an unknown type.
ColumnPresets schemaPresets(const Reference* reference, const std::optional<QString>& recordType, bool acrossProject);

class ColumnPresetsButton : public QPushButton {
    Q_OBJECT
public:
    // The handle outlives the button.
    ColumnPresetsButton(GridHandle& handle, ColumnPresets presets, QWidget* parent = nullptr);

    // Shows only the keys (all columns for none); keys not in the layout are ignored.
    static void apply(GridHandle& handle, const std::optional<QStringList>& keys);

    // Opens the menu under the button: the presets, a divider, "All columns".
    QMenu* openMenu();

private:
    GridHandle& handle_;
    ColumnPresets presets_;
};

} // namespace drelk
