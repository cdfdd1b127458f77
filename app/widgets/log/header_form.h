#pragma once
// The header of one hole on screen, over `HeaderForm`: the rows in one scrolling column,
// the date rows opening a date picker (typed or chosen, from 1 January 1900 to ten years
// from today), "Use current position" filling the position from the device, and under
// the column a bar that stays in view however far the form is scrolled: the save button
// reading "Save changes", "Saving…" or "Saved", and while edits are unsaved a line saying
// so with "Discard". A hole that is locked or held by another device shows why at the
// top and has no bar. Given a set of drafts, unsaved edits stay there when the view goes.

#include "app/data/rows_on_device.h"
#include "app/field/field_services.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace kit {
class Clock;
}

namespace drelk {

class FieldRowsView;
class HeaderDrafts;
class HeaderForm;
class PositionService;

class HeaderFormView : public QWidget {
public:
    // Without `positions`, the device's own position source (if it has one).
    HeaderFormView(FieldServices services, LocationOnDevice hole, PositionService* positions = nullptr,
                   kit::Clock* clock = nullptr, QWidget* parent = nullptr, HeaderDrafts* drafts = nullptr);
    ~HeaderFormView() override;

    // A new row of the hole from the repository's stream.
    void setHole(const LocationOnDevice& hole);
    HeaderForm& model() const { return *form_; }
    FieldRowsView* fields() const { return fields_; }
    // The bar with the save button, pinned under the scrolling rows.
    QWidget* saveBar() const { return bar_; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh();
    void restyle();
    QCoro::Task<> pickDate(QString key);

    std::unique_ptr<PositionService> ownPositions_;
    std::unique_ptr<HeaderForm> form_;
    FieldRowsView* fields_;
    QWidget* bar_;
    QLabel* unsaved_;
    QPushButton* discard_;
    QPushButton* save_;
};

// The date picker: a typed date (as the region writes days, ISO, or with a month name)
// or one chosen in the calendar, between `first` and `last`; none when cancelled.
QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, QString title, QDate initial, QDate first, QDate last);

} // namespace drelk
