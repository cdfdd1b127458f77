#pragma once
// The narrow layout of the phone and tablet shell: the body fills the page above a
// translucent tab bar at the bottom, one tab per destination.

#include "core/src/office/app_shell.h"

#include <QAbstractButton>
#include <QWidget>

namespace kit {

class GlassTabShell : public QWidget {
public:
    // The shell takes the body.
    GlassTabShell(const std::vector<Destination>& destinations, int selected, std::function<void(int)> onSelect,
        QWidget* body, QWidget* parent = nullptr);

    void setSelected(int index);
    QWidget* tabBar() const { return bar_; }
    QAbstractButton* tab(int index) const { return tabs_[size_t(index)]; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* body_;
    QWidget* bar_;
    std::vector<QAbstractButton*> tabs_;
};

} // namespace kit
