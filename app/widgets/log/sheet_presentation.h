#pragma once
// How an entry form is shown: in the desktop layout a centred dialog on the page colour
// (at most 620 wide and 0.88 of the window high, as tall as the form within that, closed
// by its ×, Escape or a click outside); in the phone and tablet layout a sheet rising from
// the bottom, 0.92 of the window high, whose space under the form grows by the height of
// the on-screen keyboard. Both scroll the form in a list named "record-sheet".

#include <QCoroTask>
#include <QWidget>

namespace drelk {

// The phone and tablet layout is in effect at the view: inside the phone shell, or under
// a widget marked with `markPhoneLayout`.
bool usesPhoneLayout(const QWidget* context);
void markPhoneLayout(QWidget* window);

// The space under the form in the phone sheet: 20 plus the keyboard's height, followed
// from the input method's keyboard rectangle.
class KeyboardSpace : public QWidget {
public:
    explicit KeyboardSpace(QWidget* parent = nullptr);
    void setInset(int inset);
    int inset() const { return inset_; }

private:
    int inset_ = 0;
};

// Shows the form (which the frame takes) under the title; completes when it closes.
QCoro::Task<> showRecordSheet(QWidget* context, QWidget* child, QString title);

} // namespace drelk
