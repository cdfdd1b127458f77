#include "core/src/office/page_stack.h"

namespace kit {

PageStack* PageStack::of(QWidget* inside)
{
    for (QWidget* w = inside; w; w = w->parentWidget()) {
        if (auto* stack = dynamic_cast<PageStack*>(w))
            return stack;
    }
    return nullptr;
}

void PageStack::push(QWidget* page)
{
    addWidget(page);
    setCurrentWidget(page);
}

bool PageStack::pop()
{
    if (count() < 2)
        return false;
    QWidget* page = widget(count() - 1);
    setCurrentIndex(count() - 2);
    removeWidget(page);
    // The page may be the sender of the click that popped it.
    page->deleteLater();
    return true;
}

void PageStack::popToFirst()
{
    while (pop()) {
    }
}

} // namespace kit
