#pragma once
// The body of a hole's DCP document: the DCP tests run beside the hole, one card each
// with its number, depths, method, day, CBRs, status, the server's warnings and its
// readings; a new test when the hole may be written, the removal of a test never sent,
// and the server's PDF report of the others.

#include "app/data/rows_on_device.h"
#include "app/desktop/holes/hole_services.h"
#include "app/log/dcp_on_hole.h"
#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace drelk {

class DcpPane : public QWidget {
    Q_OBJECT
public:
    DcpPane(HoleServices services, LocationOnDevice hole, QWidget* parent = nullptr);

    // The tests shown; none before the first list arrived.
    const std::optional<std::vector<DcpOnHole>>& tests() const { return tests_; }
    // "New DCP…", null when the hole may not be written or before the first list.
    QPushButton* newButton() const { return new_; }
    // The action button of each card ("Remove" or "Report (PDF)"), in order.
    const std::vector<QPushButton*>& actionButtons() const { return actions_; }
    // Every text the pane shows, top to bottom.
    QStringList texts() const;

    QCoro::Task<> report(DcpOnHole test);
    QCoro::Task<> remove(DcpOnHole test);
    QCoro::Task<> addTest();

protected:
    bool event(QEvent* event) override;

private:
    void rebuild();
    QWidget* card(const DcpOnHole& test);
    void tell(const QString& text);

    HoleServices services_;
    const LocationOnDevice hole_;
    std::optional<std::vector<DcpOnHole>> tests_;
    QWidget* body_ = nullptr;
    QPushButton* new_ = nullptr;
    std::vector<QPushButton*> actions_;
    kit::Subscription stream_;
};

} // namespace drelk
