#pragma once
// A label of one line cut with an ellipsis at the width it is given when painted; its
// text stays whole, so that a wider place shows more of it at once.

#include <QLabel>

namespace drelk {

class OneLineLabel : public QLabel {
public:
    explicit OneLineLabel(const QString& text = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace drelk
