#pragma once
// The header of one hole as a form: status, final depth, ground level, grid position and
// latitude and longitude (typed, or from the device's fix), start and completion dates,
// drilling method, contractor and remarks, with the identifier and type read-only. It
// edits a draft; Save validates the changed keys, adds the other pair of coordinates of
// a changed position on the investigation's grid, writes the changes and asks for a
// sync. A coordinate system named but not read as a grid is said once, under the fix.
//
// Only the keys the user edited are patched: a new version of the hole that arrives
// meanwhile refreshes every other key, so nothing changed elsewhere is written back.
// Given a set of drafts, unsaved edits outlive the form: it keeps them there while they
// differ from the hole and starts from the hole's draft there when it has one.

#include "app/data/rows_on_device.h"
#include "app/field/field_control.h"
#include "app/field/field_services.h"
#include "app/log/log_rules.h"
#include "app/log/region_dates.h"

#include <QDate>
#include <QObject>
#include <QCoroTask>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kit {
class Clock;
}

namespace drelk {

class HeaderDrafts;
class PositionService;

class HeaderForm : public QObject {
    Q_OBJECT

public:
    HeaderForm(FieldServices services, LocationOnDevice hole, PositionService& positions, kit::Clock* clock = nullptr,
               HeaderDrafts* drafts = nullptr);
    ~HeaderForm() override;

    // Whether a key of the hole's header is one this form shows.
    static bool edits(const QString& key);
    // The twelve keys of the draft, in order.
    static const QStringList& draftKeys();
    // The keys typed as numbers.
    static const QStringList& numberKeys();

    const LocationOnDevice& hole() const { return hole_; }
    const kit::Json& draft() const { return draft_; }
    const Problems& errors() const { return errors_; }
    bool saving() const { return saving_; }
    bool locating() const { return locating_; }
    const std::optional<QString>& fixNote() const { return fixNote_; }
    // Why the hole cannot be changed here; none when it can.
    std::optional<QString> lockMessage() const;
    bool editable() const { return !lockMessage(); }

    // The edited keys whose values differ from the hole's document, compared as text.
    kit::Json patch() const;
    bool dirty() const { return !patch().empty(); }
    // "Saving…", "Saved" or "Save changes".
    QString saveLabel() const;
    bool canSave() const { return editable() && dirty() && !saving_; }
    bool canLocate() const { return editable() && !locating_; }

    std::vector<FieldRow> rows();

    // A field's text, made on first use: numbers with up to 6 decimals.
    QString text(const QString& key, bool numeric = false);
    // Typing into a field, with the key's rule for numbers.
    void type(const QString& key, const QString& text);
    // Stores a value (blank text as none) as the user's edit of the key.
    void setField(const QString& key, kit::Json value);
    // A status choice; ignored when the hole cannot be changed.
    void chooseStatus(const QString& status);
    // Drops every unsaved edit: the fields show the hole as stored.
    void discard();

    // The date row's text: the regional date, the stored text, or "Not set".
    QString dateText(const QString& key) const;
    struct DatePick {
        QDate initial;
        QDate first;
        QDate last;
        DateLocale locale;
    };
    // What the date picker opens with.
    DatePick datePick(const QString& key) const;
    // Stores the picked day as "YYYY-MM-DD".
    void pickDate(const QString& key, const QDate& day);

    QCoro::Task<> save();
    // Fills latitude and longitude from the device's position.
    QCoro::Task<> locate();
    // A new row of the hole (after a pull, a save or another write).
    void setHole(LocationOnDevice hole);

signals:
    void changed();

private:
    // Keeps the unsaved edits in the drafts (or drops them there) and tells the view.
    void rebuild();
    void startDraft(const kit::Json& document);
    FieldControl numberField(const QString& label, const QString& key, const QString& unit, std::optional<QString> hint,
                             bool sign);
    FieldControl wordsField(const QString& label, const QString& key, int lines, std::optional<QString> hint);
    FieldControl dateRow(const QString& label, const QString& key);
    QCoro::Task<kit::Json> withGridPosition(kit::Json patch);
    // The investigation's "coordinate_system"; none without one.
    QCoro::Task<std::optional<QString>> coordinateSystem();
    QCoro::Task<> readGrid();

    FieldServices services_;
    LocationOnDevice hole_;
    PositionService& positions_;
    kit::Clock& clock_;
    kit::Json draft_;
    QStringList edited_;
    std::unordered_map<QString, QString> texts_;
    Problems errors_;
    bool saving_ = false;
    bool locating_ = false;
    std::optional<QString> fixNote_;
    std::optional<QString> gridNote_;
    HeaderDrafts* drafts_;
};

} // namespace drelk
