#pragma once
// The report of an AGS check in the office dialog style: the summary line of what was
// checked, the breaches by rule with their lines, "OK", or "Cancel" and a button to go
// on when the caller gives one.

#include "app/log/import/ags_report.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace drelk {

// "Checked against <label>: no rule broken." with a green check, or "…: 3 breaches of
// 2 rules." with an amber warning. Clicks call `onClick` when one is set.
class AgsReportSummary : public QWidget {
    Q_OBJECT
public:
    explicit AgsReportSummary(const AgsReport& report, QWidget* parent = nullptr);
    static QString text(const AgsReport& report);
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The lines under a rule's heading: "Line 12 (LOCA) " when given, then the message.
QString agsBreachLine(const AgsBreach& breach);

// True when the user chose `proceed`; false for "Cancel", "OK" or a dismissal. Without
// `proceed` the dialog has only "OK".
QCoro::Task<bool> showAgsReport(QWidget* context, AgsReport report, QString title,
    std::optional<QString> proceed = std::nullopt);

} // namespace drelk
