#pragma once
// The header of one hole on screen, over `HeaderForm`: the rows in one scrolling column,
// the date rows opening a date picker (typed or chosen, from 1 January 1900 to ten years
// from today), "Use current position" filling the position from the device, and the save
// button reading "Save changes", "Saving…" or "Saved". A hole that is locked or held by
// another device shows why at the top and has no save button.

#include "app/data/rows_on_device.h"
#include "app/field/field_services.h"

#include <QCoroTask>
#include <QDate>
#include <QScrollArea>
#include <memory>
#include <optional>

namespace kit {
class Clock;
}

namespace drelk {

class FieldRowsView;
class HeaderForm;
class PositionService;

class HeaderFormView : public QScrollArea {
public:
    // Without `positions`, the device's own position source (if it has one).
    HeaderFormView(FieldServices services, LocationOnDevice hole, PositionService* positions = nullptr,
                   kit::Clock* clock = nullptr, QWidget* parent = nullptr);
    ~HeaderFormView() override;

    // A new row of the hole from the repository's stream.
    void setHole(const LocationOnDevice& hole);
    HeaderForm& model() const { return *form_; }
    FieldRowsView* fields() const { return fields_; }

private:
    void refresh();
    QCoro::Task<> pickDate(QString key);

    std::unique_ptr<PositionService> ownPositions_;
    std::unique_ptr<HeaderForm> form_;
    FieldRowsView* fields_;
};

// The date picker: a typed date (as the region writes days, ISO, or with a month name)
// or one chosen in the calendar, between `first` and `last`; none when cancelled.
QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, QString title, QDate initial, QDate first, QDate last);

} // namespace drelk
