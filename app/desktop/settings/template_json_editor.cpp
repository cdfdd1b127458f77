/*
 * Shows a template as indented JSON in a dialog and gives back the edited object. The form refers
 * to the dialog it sits in: Cancel dismisses it, while Apply parses the text, insists on an object
 * and has LogTemplate read it before closing with the result. Errors raised on the way are shown
 * in the error line and leave the dialog open with the text untouched.
 */
#include "app/desktop/settings/template_json_editor.h"

#include "app/desktop/settings/settings_parts.h"
#include "app/log/document/log_template.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

TemplateJsonEditor::TemplateJsonEditor(kit::OfficeDialog& dialog, const kit::Json& tmpl) : dialog_(dialog)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Template as JSON"));
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);
    auto* area = new QWidget;
    area->setFixedSize(760, 560);
    auto* inside = new QVBoxLayout(area);
    inside->setContentsMargins(0, 0, 0, 0);
    error_ = settingsError(&dialog_);
    inside->addWidget(error_);
    text_ = new QPlainTextEdit(QString::fromStdString(tmpl.dump(2)));
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(12);
    text_->setFont(fixed);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    inside->addWidget(text_, 1);
    column->addWidget(area);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setFlat(true);
    auto* apply = new QPushButton(QStringLiteral("Apply"));
    apply->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(apply);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(apply, &QPushButton::clicked, this, &TemplateJsonEditor::apply);
}

void TemplateJsonEditor::apply()
{
    try {
        const std::string text = text_->toPlainText().toStdString();
        kit::Json parsed = kit::parseJson(text);
        if (!parsed.is_object())
            throw std::invalid_argument("The text is JSON, but not an object.");
        // Called for its check alone: the template it builds is dropped, and the dialog closes
        // with the parsed JSON, so keys the reader does not use are handed back too.
        LogTemplate::fromJson(parsed);
        dialog_.closeWith(parsed);
    } catch (const TemplateFormatError& failure) {
        showSettingsError(error_, failure.message());
    } catch (const std::exception& failure) {
        showSettingsError(error_, QString::fromUtf8(failure.what()));
    }
}

QCoro::Task<std::optional<kit::Json>> editTemplateJson(QWidget* context, kit::Json tmpl)
{
    // The lambda holds its own copy of tmpl, so building the dialog's content does not depend on
    // the caller's value still being there.
    auto shown = kit::showOfficeDialog<kit::Json>(
        context, [tmpl](kit::OfficeDialog& dialog) { return new TemplateJsonEditor(dialog, tmpl); });
    co_return co_await std::move(shown);
}

} // namespace drelk
