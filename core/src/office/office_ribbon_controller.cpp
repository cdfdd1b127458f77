/*
 * Keeps the ribbon's state as plain values and emits changed() after storing, so that listeners
 * read the new state through the getters.
 */
#include "core/src/office/office_ribbon_controller.h"

namespace kit {

OfficeRibbonController::OfficeRibbonController(QString tab, QObject* parent)
    : QObject(parent)
    , tab_(std::move(tab))
{
}

void OfficeRibbonController::setTab(const QString& tab)
{
    if (tab == tab_)
        return;
    tab_ = tab;
    emit changed();
}

void OfficeRibbonController::showKeyTips(std::optional<KeyTipStage> stage)
{
    stage_ = stage;
    // Letters typed at the previous stage must not count towards the new one.
    typed_.clear();
    emit changed();
}

void OfficeRibbonController::setTyped(const QString& typed)
{
    typed_ = typed;
    emit changed();
}

void OfficeRibbonController::peek()
{
    peeking = false;
    emit changed();
}

} // namespace kit
