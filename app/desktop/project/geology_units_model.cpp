/*
 * Keeps the editable texts of a project's geology units and turns them into units for checking,
 * comparing and saving. Rows hold what was typed; unitOf() tidies a row, and units(), problem()
 * and changed() work on that tidied form. Whether there are unsaved changes is decided by
 * comparing signatures with savedSignature_, which fill() and saved() set. Ids come from a counter
 * that only grows, so a view keyed by id cannot be mistaken for that of a later row.
 */
#include "app/desktop/project/geology_units_model.h"

#include "core/src/json_values.h"

#include <QRegularExpression>
#include <QSet>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

std::optional<QString> unlessBlank(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

GeologyUnitsModel::GeologyUnitsModel(const std::vector<GeologyUnit>& units)
{
    fill(units);
}

std::vector<GeologyUnit> GeologyUnitsModel::unitsOf(const ProjectOnDevice& project)
{
    // Only the format error is turned into an empty list; any other exception goes on to the
    // caller.
    try {
        return project.geologyUnits();
    } catch (const kit::JsonFormatError&) {
        return {};
    }
}

GeologyUnit GeologyUnitsModel::unitOf(const UnitRow& row)
{
    // Typed " c8b28a" becomes "#C8B28A". The result need not be a valid colour: "red" becomes
    // "#RED", which problem() then reports.
    std::optional<QString> colour = unlessBlank(row.colour);
    if (colour) {
        if (!colour->startsWith(QLatin1Char('#')))
            colour->prepend(QLatin1Char('#'));
        *colour = colour->toUpper();
    }
    // An empty code stays an empty text rather than none, and problem() asks for it.
    return {.code = row.code.trimmed(), .name = unlessBlank(row.name), .colour = colour, .notes = unlessBlank(row.notes)};
}

QString GeologyUnitsModel::signature(const std::vector<GeologyUnit>& units)
{
    QStringList parts;
    for (const GeologyUnit& unit : units)
        parts << kit::toQString(kit::dumpJson(unit.toJson()));
    return parts.join(QLatin1Char('|'));
}

std::optional<QColor> GeologyUnitsModel::swatch(const std::optional<QString>& colour)
{
    if (!colour)
        return std::nullopt;
    bool ok = false;
    // Six digits give an opaque colour: "#C8B28A" is read as FFC8B28A. With fewer, the FF slides
    // out of the alpha byte: "#12" is read as 0000FF12, whose alpha is 0, so a half-typed colour
    // fills nothing.
    const qulonglong value = (QStringLiteral("FF") + colour->mid(1)).toULongLong(&ok, 16);
    if (!ok)
        return QColor(Qt::transparent);
    // The mask keeps the low 32 bits, so of eight digits the first two become the alpha and the
    // added FF is cut off.
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

std::vector<GeologyUnit> GeologyUnitsModel::units() const
{
    std::vector<GeologyUnit> out;
    for (const UnitRow& row : rows_)
        out.push_back(unitOf(row));
    return out;
}

std::optional<QString> GeologyUnitsModel::problem() const
{
    // Upper-case digits are enough here because unitOf() has already upper-cased the colour.
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    QSet<QString> seen;
    int number = 0;
    for (const UnitRow& row : rows_) {
        ++number;
        const GeologyUnit unit = unitOf(row);
        if (unit.code.isEmpty())
            return QStringLiteral("Unit %1 needs a code.").arg(number);
        if (unit.code.size() > 20)
            return unit.code + QStringLiteral(": a code is at most 20 characters.");
        // Codes are compared without case, so "CL" and "cl" clash; the message names the later one
        // as typed.
        if (seen.contains(unit.code.toLower()))
            return unit.code + QStringLiteral(" is listed twice.");
        seen.insert(unit.code.toLower());
        if (unit.colour && !hex.match(*unit.colour).hasMatch())
            return unit.code + QStringLiteral(": a colour is #RRGGBB.");
    }
    return std::nullopt;
}

bool GeologyUnitsModel::changed() const
{
    // Compares tidied units, so a space typed after a name is no change, while a different order
    // is one.
    return signature(units()) != savedSignature_;
}

int GeologyUnitsModel::add()
{
    rows_.push_back({.id = nextId_++});
    return rows_.back().id;
}

void GeologyUnitsModel::remove(int id)
{
    std::erase_if(rows_, [id](const UnitRow& row) { return row.id == id; });
}

void GeologyUnitsModel::moveUp(int id)
{
    // Starts at the second row, so the first row and an unknown id change nothing. The swap
    // carries the ids along with the texts.
    for (size_t i = 1; i < rows_.size(); ++i)
        if (rows_[i].id == id) {
            std::swap(rows_[i - 1], rows_[i]);
            return;
        }
}

void GeologyUnitsModel::set(int id, Field field, const QString& text)
{
    UnitRow* row = find(id);
    if (!row)
        return;
    switch (field) {
    case Field::code: row->code = text; break;
    case Field::name: row->name = text; break;
    case Field::colour: row->colour = text; break;
    case Field::notes: row->notes = text; break;
    }
}

std::vector<std::pair<QString, ProjectOnDevice>> GeologyUnitsModel::copySources(
    const std::vector<ProjectOnDevice>& projects, const QString& projectUuid)
{
    std::vector<std::pair<QString, ProjectOnDevice>> out;
    for (const ProjectOnDevice& project : projects) {
        // Entries without a project row are left out, and so is the project being edited.
        if (!project.project || project.project->uuid == projectUuid)
            continue;
        const size_t count = unitsOf(project).size();
        if (count == 0)
            continue;
        const kit::Json document = project.data();
        out.emplace_back(kit::textOr(document, "number") + QStringLiteral(" · ") + kit::textOr(document, "name") +
                QStringLiteral(" (%1)").arg(count),
            project);
    }
    return out;
}

void GeologyUnitsModel::copyFrom(const ProjectOnDevice& project)
{
    // The codes are collected before anything is appended, so two units of the source that share a
    // code are both copied, and problem() then reports the second.
    QSet<QString> codes;
    for (const UnitRow& row : rows_)
        codes.insert(row.code.trimmed().toLower());
    for (const GeologyUnit& unit : unitsOf(project))
        if (!codes.contains(unit.code.toLower()))
            rows_.push_back(rowOf(unit));
}

void GeologyUnitsModel::stored(const std::vector<GeologyUnit>& units)
{
    const QString incoming = signature(units);
    // The first test also avoids a needless refill, which would give the rows new ids and so cost
    // the editor its lines and focus. When unsaved changes hold the list back, savedSignature_
    // stays as it was too.
    if (incoming == savedSignature_ || changed())
        return;
    fill(units);
}

void GeologyUnitsModel::saved(const std::vector<GeologyUnit>& units)
{
    // Takes the list that was written, not the current rows, so edits made during the write still
    // count as changes.
    savedSignature_ = signature(units);
}

UnitRow GeologyUnitsModel::rowOf(const GeologyUnit& unit)
{
    return {.id = nextId_++, .code = unit.code, .name = unit.name.value_or(QString()),
        .colour = unit.colour.value_or(QString()), .notes = unit.notes.value_or(QString())};
}

UnitRow* GeologyUnitsModel::find(int id)
{
    // The pointer is valid only until rows are added, removed or reordered.
    for (UnitRow& row : rows_)
        if (row.id == id)
            return &row;
    return nullptr;
}

void GeologyUnitsModel::fill(const std::vector<GeologyUnit>& units)
{
    // nextId_ is not reset. If ids began at 1 again, the editor would keep the old lines for the
    // new rows, with the old texts in them.
    rows_.clear();
    for (const GeologyUnit& unit : units)
        rows_.push_back(rowOf(unit));
    savedSignature_ = signature(units);
}

} // namespace drelk
