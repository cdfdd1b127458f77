#pragma once
// Key tip badges: a small dark label with the tip, centred over a control and reaching
// 4 below its bottom edge, laid over the host so that no parent clips it.

#include <QWidget>

namespace kit {

class KeyTipBadge : public QWidget {
    Q_OBJECT
public:
    KeyTipBadge(QString tip, QWidget* host);
    const QString& tip() const { return tip_; }
    QSize sizeHint() const override;
    // Centres the badge over the control (in the host's coordinates).
    void placeOver(const QWidget* control);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString tip_;
};

// Lays a badge over every visible control under the root whose "keyTip" property is set,
// replacing the host's earlier badges.
void placeKeyTipBadges(QWidget* host, const QWidget* root);

} // namespace kit
