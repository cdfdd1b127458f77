#pragma once
// The sheet that adds a borehole or a test pit to an investigation: an identifier and a
// final depth, checked, refused with one message at a time, and written on this device
// with its change queued for the server.

#include "app/widgets/screen_services.h"
#include "core/src/json_fwd.h"

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace kit {
class AppButton;
class IosTextField;
class MessageBox;
}

namespace drelk {

struct NewHoleRefusal {
    // The message shown; none when the hole may be written.
    std::optional<QString> message{};
    // In order: "identifier" (trimmed), "location_type", "status" "in_progress",
    // "final_depth" and "started_at" as year-month-day.
    kit::Json document{};
};

// Refuses, in this order: an empty identifier, a depth that is not a finite number of at
// least 0, an identifier that one of `existing` has (trimmed, any letter case), then the
// first message of the hole rules for a new hole.
NewHoleRefusal checkNewHoleSheet(const QString& identifier, const QString& depth, const QString& locationType,
    const QStringList& existing, const QDate& today);

class NewHoleSheet : public QWidget {
    Q_OBJECT
public:
    // The identifier starts as the next free one after `existing`, the identifiers of the
    // investigation's holes known when the sheet opens.
    NewHoleSheet(ScreenServices services, QString investigationUuid, QString locationType,
        const QStringList& existing, QWidget* parent = nullptr);

    // Shows the sheet rising from the bottom over the window of `context`; true once a
    // hole was written, false when the sheet closed without one.
    static QCoro::Task<bool> show(QWidget* context, ScreenServices services, QString investigationUuid,
        QString locationType, QStringList existing);

    QLineEdit* identifierField() const;
    QLineEdit* depthField() const;
    kit::MessageBox* message() const { return message_; }
    kit::AppButton* addButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool saving() const { return saving_; }
    // Called with true after a hole was written, with false for Cancel.
    void setOnDone(std::function<void(bool)> onDone) { onDone_ = std::move(onDone); }

private:
    QCoro::Task<> save();
    void setSaving(bool saving);

    ScreenServices services_;
    QString investigationUuid_;
    QString locationType_;
    kit::IosTextField* identifier_;
    kit::IosTextField* depth_;
    kit::MessageBox* message_;
    kit::AppButton* add_;
    QPushButton* cancel_;
    bool saving_ = false;
    std::function<void(bool)> onDone_;
};

} // namespace drelk
