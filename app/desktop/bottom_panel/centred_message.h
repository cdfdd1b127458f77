#pragma once
// A message centred in the muted colour, wrapped, a margin from every edge.

#include <QWidget>

namespace drelk {

class CentredMessage : public QWidget {
public:
    explicit CentredMessage(QString message, int margin = 16, QWidget* parent = nullptr);
    const QString& text() const { return message_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString message_;
    int margin_;
};

} // namespace drelk
