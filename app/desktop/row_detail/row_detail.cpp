#include "app/desktop/row_detail/row_detail.h"

#include "app/desktop/bottom_panel/centred_message.h"
#include "app/desktop/row_detail/long_text_editor.h"
#include "app/grid/grid_controller.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace drelk {

namespace {

std::vector<FieldSpec> longTexts(const GridController& grid)
{
    std::vector<FieldSpec> fields;
    if (const RecordTypePtr layout = grid.layout())
        for (const FieldSpec& field : layout->fields)
            if (field.kind == FieldKind::longText)
                fields.push_back(field);
    return fields;
}

} // namespace

RowDetail::RowDetail(GridController* grid, TextMacros& macros, Spelling& spelling, QWidget* parent)
    : QWidget(parent), grid_(grid), macros_(macros), spelling_(spelling), column_(new QVBoxLayout(this))
{
    column_->setContentsMargins(0, 0, 0, 0);
    if (!grid_) {
        showMessage(noGrid);
        return;
    }
    connect(grid_, &GridController::changed, this, &RowDetail::rebuild);
    rebuild();
}

QString RowDetail::heading() const { return heading_ ? heading_->text() : QString(); }

void RowDetail::showMessage(const QString& message)
{
    if (content_)
        content_->deleteLater();
    content_ = new CentredMessage(message);
    column_->addWidget(content_);
    heading_ = nullptr;
    keys_.clear();
    editors_.clear();
}

void RowDetail::rebuild()
{
    GridController& grid = *grid_;
    const std::vector<FieldSpec> fields = longTexts(grid);
    const GridRows rows = grid.rows();
    const int index = grid.focus.row;
    if (fields.empty() || index < 0 || index >= rows.size()) {
        if (!heading_ && content_ && keys_.isEmpty())
            return;
        showMessage(noLongTexts);
        return;
    }
    const GridRow& row = rows[index];
    const CellCodec codec = grid.codec();
    const bool editable = grid.editable();
    QStringList keys;
    for (const FieldSpec& field : fields)
        keys << row.key + u'-' + field.key;
    const QString title = !row.uuid && !row.dirty() ? QStringLiteral("New row") : QStringLiteral("Row %1").arg(index + 1);

    if (keys == keys_ && heading_) {
        heading_->setText(title);
        for (size_t i = 0; i < fields.size(); ++i) {
            editors_[i]->setEditable(editable);
            editors_[i]->offer(codec.editText(fields[i], row.working()));
        }
        return;
    }

    if (content_)
        content_->deleteLater();
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* list = new QVBoxLayout(inner);
    list->setContentsMargins(10, 10, 10, 10);
    list->setSpacing(8);
    heading_ = new QLabel(title);
    heading_->setFont(kit::themeFont(this, 11.5));
    heading_->setForegroundRole(QPalette::PlaceholderText);
    list->addWidget(heading_);
    editors_.clear();
    const QString rowKey = row.key;
    for (const FieldSpec& field : fields) {
        const QString key = field.key;
        QPointer<GridController> target = grid_;
        auto* editor = new LongTextEditor(
            field.label, codec.editText(field, row.working()), macros_, spelling_, editable,
            [target, rowKey, key](const QString& text) {
                if (!target)
                    return;
                const GridRows now = target->rows();
                for (int i = 0; i < now.size(); ++i)
                    if (now[i].key == rowKey)
                        target->setField(i, key, text);
            },
            [target, rowKey] {
                if (target)
                    kit::runDetached([](QPointer<GridController> grid, QString row) -> QCoro::Task<> {
                        if (grid)
                            co_await grid->commitRow(row);
                    }(target, rowKey), "save the row");
            });
        editors_.push_back(editor);
        list->addWidget(editor);
    }
    list->addStretch();
    scroll->setWidget(inner);
    content_ = scroll;
    column_->addWidget(content_);
    keys_ = keys;
}

} // namespace drelk
