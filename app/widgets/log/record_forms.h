#pragma once
// The entry sheet of one log record on screen: the message box of the record as a whole,
// the rows of the kind's field set, and Save, Cancel and Delete (Delete asks first in an
// alert with the destructive action marked). A sheet of a hole that is locked or held by
// another device shows its rows read-only, with the reason and without Save or Delete.

#include "app/data/rows_on_device.h"
#include "app/field/field_services.h"
#include "core/src/json_fwd.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

namespace kit {
class MessageBox;
}

namespace drelk {

class FieldRowsView;
class RecordSheet;
class SheetActions;
struct RecordKind;

class RecordFormSheet : public QWidget {
public:
    explicit RecordFormSheet(std::unique_ptr<RecordSheet> sheet, QWidget* parent = nullptr);
    ~RecordFormSheet() override;

    // Shows the sheet of a new record (no `existing`) or of a stored one; completes when
    // it closes. `records` are the hole's records of the kind.
    static QCoro::Task<> open(QWidget* context, const RecordKind& kind, LocationOnDevice hole, FieldServices services,
                              kit::Json records, std::optional<kit::Json> existing = std::nullopt);

    // The sheet of a new record of the table `recordType`, with the hole's stored records
    // of that kind read first; a table that is not a record kind opens nothing.
    static QCoro::Task<> openNew(QWidget* context, LocationOnDevice hole, FieldServices services, QString recordType);

    RecordSheet& model() const { return *sheet_; }
    FieldRowsView* fields() const { return fields_; }
    SheetActions* actions() const { return actions_; }
    kit::MessageBox* message() const { return message_; }
    bool readOnly() const { return readOnly_; }

private:
    void refresh();
    QCoro::Task<> askDelete();

    std::unique_ptr<RecordSheet> sheet_;
    bool readOnly_;
    kit::MessageBox* message_;
    FieldRowsView* fields_;
    SheetActions* actions_;
};

} // namespace drelk
