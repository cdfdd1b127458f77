#pragma once
// The empty state of a list: centred and at most 360 wide, scrolling when too small, the
// icon in one muted tone over the title and the message.

#include "core/src/office/office_icon_data.h"
#include "core/src/ui/shared_views.h"

class QLabel;

namespace kit {

class EmptyState : public ThemedView {
public:
    EmptyState(IconData icon, const QString& title, const QString& message, QWidget* parent = nullptr);
    QLabel* iconLabel() const { return icon_; }
    QString message() const;
    void setMessage(const QString& message);

protected:
    void restyle() override;

private:
    IconData iconData_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* message_;
};

// The icon drawn at `size` in the one colour `tone`, for the device pixel ratio given.
QPixmap oneToneIcon(const IconData& icon, int size, const QColor& tone, double pixelRatio = 1);

} // namespace kit
