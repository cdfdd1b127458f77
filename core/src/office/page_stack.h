#pragma once
// A navigation stack of pages: the first page stays, pushed pages cover it, popping goes
// back. Pages inside a stack reach it with `PageStack::of`.

#include <QStackedWidget>

namespace kit {

class PageStack : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;

    // The stack that holds the widget, or none.
    static PageStack* of(QWidget* inside);

    // The stack takes the page and shows it on top.
    void push(QWidget* page);
    // Drops the top page when there is one under it; false when there is none.
    bool pop();
    void popToFirst();
    int depth() const { return count(); }
    QWidget* top() const { return currentWidget(); }
};

} // namespace kit
