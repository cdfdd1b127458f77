#pragma once
// The Detail tab of the bottom panel: the long texts (descriptions, remarks, notes) of
// the row that has the focus in a grid, each in an editor that writes into the row as
// typed and saves the row when it is left.

#include <QPointer>
#include <QWidget>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace drelk {

class GridController;
class LongTextEditor;
class Spelling;
class TextMacros;

class RowDetail : public QWidget {
public:
    static inline const QString noGrid =
        QStringLiteral("Open a table and pick a row: its descriptions and remarks can be written here.");
    static inline const QString noLongTexts = QStringLiteral("This table has no long texts.");

    RowDetail(GridController* grid, TextMacros& macros, Spelling& spelling, QWidget* parent = nullptr);

    // "New row" for the untouched blank row, else "Row " + its position; empty while a
    // message is shown.
    QString heading() const;
    const std::vector<LongTextEditor*>& editors() const { return editors_; }

private:
    void rebuild();
    void showMessage(const QString& message);

    QPointer<GridController> grid_;
    TextMacros& macros_;
    Spelling& spelling_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    QLabel* heading_ = nullptr;
    // The row key + "-" + field key of each editor.
    QStringList keys_;
    std::vector<LongTextEditor*> editors_;
};

} // namespace drelk
