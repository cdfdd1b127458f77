#include "app/desktop/settings/settings_parts.h"

#include "core/src/api_exception.h"
#include "core/src/ui/design_colours.h"

#include <QLabel>

namespace drelk {

QString settingsFailure(const std::exception& failure, const QString& offline)
{
    if (dynamic_cast<const kit::OfflineException*>(&failure))
        return offline;
    return kit::failureText(failure);
}

QLabel* settingsNote(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("officeRole", "helper");
    label->setWordWrap(true);
    return label;
}

QLabel* settingsHeading(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-weight: 600; margin-top: 10px; margin-bottom: 2px;"));
    return label;
}

QLabel* settingsError(const QWidget* context)
{
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("settingsError"));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAt(context).scheme.error)));
    label->hide();
    return label;
}

void showSettingsError(QLabel* line, const QString& text)
{
    line->setText(text);
    line->setVisible(!text.isEmpty());
}

} // namespace drelk
