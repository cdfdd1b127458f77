#pragma once
// The whole template as JSON text, for what the layout panels do not offer. "Apply"
// keeps the dialog open with the reader's message until the text reads as a template.

#include "core/src/json_fwd.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QPlainTextEdit;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class TemplateJsonEditor : public QWidget {
    Q_OBJECT
public:
    TemplateJsonEditor(kit::OfficeDialog& dialog, const kit::Json& tmpl);
    QPlainTextEdit* text() const { return text_; }
    void apply();

private:
    kit::OfficeDialog& dialog_;
    QLabel* error_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
};

// The edited template when applied; none when cancelled.
QCoro::Task<std::optional<kit::Json>> editTemplateJson(QWidget* context, kit::Json tmpl);

} // namespace drelk
