#pragma once
// The status bar's item of the updater: what the service is doing, after an update
// icon, amber when it failed and in the accent colour otherwise; nothing while idle or
// checking. A click calls `onTap`.

#include <QWidget>
#include <functional>

class QLabel;

namespace drelk {

class UpdateService;

// The indicator's text for the service's state; empty for idle and checking.
QString updateIndicatorText(const UpdateService& service);

class UpdateIndicator : public QWidget {
    Q_OBJECT
public:
    UpdateIndicator(UpdateService& service, std::function<void()> onTap, QWidget* parent = nullptr);

    QString text() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    void follow();

    UpdateService& service_;
    std::function<void()> onTap_;
    QString text_;
};

} // namespace drelk
