#pragma once
// The Description tab of the bottom panel for a strata table: the parts of the focused
// stratum's description in five groups, and above them the description as it stands,
// with the way back to the parts when it was typed by hand. Every keystroke goes into
// the grid's row, whose strata rule writes the description from the parts; the row is
// saved when the focus leaves the form.

#include "app/desktop/description_builder/description_form.h"
#include "app/log/record_schema.h"

#include <QPointer>
#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace drelk {

class GridController;
class PartField;
class Spelling;
class TextMacros;

class DescriptionBuilder : public QWidget {
public:
    static inline const QString useParts = QStringLiteral("Typed by hand · use parts");
    static inline const QString usePartsTip = QStringLiteral(
        "The description was typed by hand, so the parts no longer write it. Use the parts again.");
    // Typing a part keeps a description that no parts wrote (the strata rule marks it
    // typed by hand); the button then writes it from the parts.
    static inline const QString partsHint = QStringLiteral(
        "Typing a part below keeps this description; “Typed by hand · use parts” then writes it from the parts.");

    DescriptionBuilder(GridController* grid, TextMacros& macros, Spelling& spelling, QWidget* parent = nullptr);
    ~DescriptionBuilder() override;

    // What the heading shows; empty while nothing is shown.
    DescriptionHeading heading() const { return shown_; }
    // The part of that field key; null when the table's layout has no such field.
    PartField* part(const QString& key) const;
    // Null while nothing is shown.
    QPushButton* usePartsButton() const { return useParts_; }
    QLabel* hint() const { return hint_; }

private:
    void rebuild();
    void build(const GridRow& row, const RecordTypePtr& layout);
    void clear();
    void commit();

    QPointer<GridController> grid_;
    TextMacros& macros_;
    Spelling& spelling_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    // What the form was built for.
    QString rowKey_;
    RecordTypePtr layout_;
    QLabel* caption_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* useParts_ = nullptr;
    QLabel* hint_ = nullptr;
    std::vector<std::pair<FieldSpec, PartField*>> parts_;
    DescriptionHeading shown_;
};

} // namespace drelk
