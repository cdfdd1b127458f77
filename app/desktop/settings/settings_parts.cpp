/*
 * Builds the small widgets and error texts that the settings editors have in common. The builder
 * functions return widgets without a parent, so the caller has to place them in a layout or own
 * them in some other way. A line made by settingsError starts hidden and is then driven through
 * showSettingsError.
 */
#include "app/desktop/settings/settings_parts.h"

#include "core/src/api_exception.h"
#include "core/src/ui/design_colours.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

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

QWidget* captioned(const QString& caption, QWidget* input)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* label = new QLabel(caption);
    label->setProperty("officeRole", "fieldLabel");
    column->addWidget(label);
    // The layout makes box the parent of input, so the input is deleted along with the returned
    // widget.
    column->addWidget(input);
    input->setAccessibleName(caption);
    return box;
}

QLabel* settingsError(const QWidget* context)
{
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("settingsError"));
    // The colour is fixed here, from the theme in force when the label is made.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAt(context).scheme.error)));
    label->hide();
    return label;
}

QPushButton* settingsSegment(const QString& text, const QWidget* context)
{
    auto* segment = new QPushButton(text);
    segment->setCheckable(true);
    // %1 fills both the background and the border, %2 the text; the rule applies to the checked
    // state only.
    segment->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; color: %2; border-color: %1; }")
                               .arg(kit::cssColour(kit::themeAccent(context)), kit::cssColour(kit::themeOnAccent(context))));
    return segment;
}

void setScrolled(QScrollArea* area, QWidget* content)
{
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    // These two calls come after setWidget because QScrollArea turns on the content's background
    // filling when it takes the widget.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

void showSettingsError(QLabel* line, const QString& text)
{
    line->setText(text);
    line->setVisible(!text.isEmpty());
}

} // namespace drelk
