#pragma once
// The hole header dialog: the values printed at the top of every log sheet in their
// groups, checked by the codec and the hole rules and merged into the hole's stored
// document key by key. Read-only while the hole is locked in the office or held by
// another device; the identifier is fixed once the hole is on the server.

#include "app/data/repository.h"
#include "app/data/rows_on_device.h"
#include "app/desktop/preview/hole_header_fields.h"
#include "app/desktop/preview/preview_services.h"
#include "app/log/log_rules.h"

#include <QCoroTask>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class CellCodec;
class FieldForm;
class FieldInput;
class FormDialogFrame;

// What a save of the form's changes would do: its messages (parse messages, then the
// hole rules), and the dotted keys whose values change with their new values.
struct HeaderSavePlan {
    Problems errors;
    Repository::KeyedChanges changes;
};

// `formChanges` are field key to new text, in field order.
HeaderSavePlan planHeaderSave(const std::vector<HeaderGroup>& groups, const LocationOnDevice& hole,
                              const std::optional<QString>& coordinateSystem,
                              const std::vector<std::pair<QString, QString>>& formChanges, const CellCodec& codec);

class HoleHeaderDialog : public std::enable_shared_from_this<HoleHeaderDialog> {
public:
    HoleHeaderDialog(PreviewServices services, LocationOnDevice hole, std::optional<QString> coordinateSystem,
                     std::optional<QString> focus);
    ~HoleHeaderDialog();

    // Builds the dialog's frame in the office dialog.
    QWidget* build(kit::OfficeDialog& dialog);

    bool readOnly() const;
    // "Read-only: being logged on …", "Read-only: locked in the office" or the plain note.
    QString subtitle() const;
    FormDialogFrame* frame() const;
    const std::vector<FieldInput*>& inputs() const { return inputs_; }
    FieldInput* input(const QString& key) const;
    FieldForm& form() const { return *form_; }

    // Keeps the dialog's state while the write runs, also after the dialog has closed.
    static QCoro::Task<> save(std::shared_ptr<HoleHeaderDialog> self);

private:
    PreviewServices services_;
    LocationOnDevice hole_;
    std::optional<QString> coordinateSystem_;
    std::optional<QString> focus_;
    std::vector<HeaderGroup> groups_;
    std::unique_ptr<CellCodec> codec_;
    std::unique_ptr<FieldForm> form_;
    Problems errors_;
    bool busy_ = false;
    kit::OfficeDialog* dialog_ = nullptr;
    QPointer<FormDialogFrame> frame_;
    std::vector<FieldInput*> inputs_;
};

// Opens the dialog for the hole; completes when it has closed.
QCoro::Task<> showHoleHeaderDialog(QWidget* context, LocationOnDevice hole, PreviewServices services,
                                   std::optional<QString> coordinateSystem = std::nullopt,
                                   std::optional<QString> focus = std::nullopt);

} // namespace drelk
