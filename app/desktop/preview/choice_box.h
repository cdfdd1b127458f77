#pragma once
// The drop-down of a choice in the office look: its arrow drawn as a chevron inside the
// office frame.

#include <QComboBox>

namespace drelk {

class ChoiceBox : public QComboBox {
public:
    explicit ChoiceBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace drelk
