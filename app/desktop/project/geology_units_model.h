#pragma once
// The geology units of a project while they are edited: the rows of texts (code, name,
// colour, notes) in order, each with an id that stays with it when it moves; the unit a
// row stands for; the first problem of the list; whether it differs from the list last
// read or saved; and the copying of another project's units.

#include "app/data/rows_on_device.h"
#include "app/log/geology_unit.h"

#include <QColor>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

struct UnitRow {
    int id = 0;
    QString code{}, name{}, colour{}, notes{};
};

class GeologyUnitsModel {
public:
    explicit GeologyUnitsModel(const std::vector<GeologyUnit>& units);

    // A project's stored units; none when its "geology_units" is not a list.
    static std::vector<GeologyUnit> unitsOf(const ProjectOnDevice& project);
    // Code trimmed; name and notes trimmed or none when blank; a set colour with "#" in
    // front and upper-cased.
    static GeologyUnit unitOf(const UnitRow& row);
    // Equal exactly for the same units field for field in the same order.
    static QString signature(const std::vector<GeologyUnit>& units);
    // The fill of a colour's swatch: "FF" and the digits after "#" as one 32-bit ARGB
    // number (transparent when they are not hexadecimal); none for no colour.
    static std::optional<QColor> swatch(const std::optional<QString>& colour);

    const std::vector<UnitRow>& rows() const { return rows_; }
    std::vector<GeologyUnit> units() const;
    // The first failure over the rows in order, each row's checks in turn.
    std::optional<QString> problem() const;
    bool changed() const;

    // A new empty row; gives its id.
    int add();
    void remove(int id);
    // The row goes one place up; nothing for the first.
    void moveUp(int id);
    enum class Field { code, name, colour, notes };
    void set(int id, Field field, const QString& text);

    // The other projects with units, as their menu texts ("number · name (n)").
    static std::vector<std::pair<QString, ProjectOnDevice>> copySources(const std::vector<ProjectOnDevice>& projects,
        const QString& projectUuid);
    // Appends the project's units whose codes (ignoring case) no row had before.
    void copyFrom(const ProjectOnDevice& project);

    // The project's stored units came again: they replace the rows only when they differ
    // from the list last read or saved and the rows hold no unsaved change.
    void stored(const std::vector<GeologyUnit>& units);
    // The list was written.
    void saved(const std::vector<GeologyUnit>& units);

private:
    UnitRow rowOf(const GeologyUnit& unit);
    UnitRow* find(int id);
    void fill(const std::vector<GeologyUnit>& units);

    std::vector<UnitRow> rows_;
    QString savedSignature_;
    int nextId_ = 1;
};

} // namespace drelk
