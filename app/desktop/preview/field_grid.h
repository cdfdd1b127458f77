#pragma once
// The inputs of a form in reading order, two side by side in rows of the available
// width (each half of it less a gap of 12); a wide input takes a row of its own.

#include <QWidget>
#include <vector>

namespace drelk {

class FieldGrid : public QWidget {
public:
    static constexpr int gap = 12;

    // `wide` has one flag per input.
    FieldGrid(std::vector<QWidget*> inputs, std::vector<bool> wide, QWidget* parent = nullptr);
};

} // namespace drelk
