/*
 * Shows a card with one field per title block entry and waits for the user to export or cancel.
 * Each edit goes straight into the shared block, so nothing is copied when the dialog closes: the
 * result only says whether to export, and text typed before "Cancel" stays in the block.
 */
#include "app/desktop/charts/title_block_dialog.h"

#include "app/desktop/desktop_theme.h"
#include "core/src/office/office_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace drelk {

namespace {

constexpr int columnWidth = 360;

} // namespace

QCoro::Task<bool> askTitleBlock(QWidget* context, std::shared_ptr<TitleBlock> block, QString titleHint)
{
    auto asking = showDesktopDialog<bool>(context, [block, titleHint](kit::OfficeDialog& dialog) {
        auto* card = new QWidget;
        card->setObjectName(QStringLiteral("titleBlockDialog"));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* heading = new QLabel(QStringLiteral("Title block"));
        heading->setProperty("officeRole", "dialogTitle");
        column->addWidget(heading);
        // One index picks the text, the label and the object name, so entry 3 becomes the field
        // "titleBlockFigure".
        for (int entry = 0; entry < int(block->texts.size()); ++entry) {
            const QString& name = TitleBlock::labels()[std::size_t(entry)];
            auto* label = new QLabel(name);
            label->setFont(kit::themeFont(&dialog, 11.5, 600));
            auto* field = new QLineEdit(block->texts[std::size_t(entry)]);
            field->setObjectName(QStringLiteral("titleBlock") + name);
            field->setFixedWidth(columnWidth);
            if (entry == TitleBlock::title)
                field->setPlaceholderText(titleHint);
            // The first field takes the keys whenever the dialog is given them.
            if (entry == 0)
                dialog.setFocusProxy(field);
            // Connected after the field got its first text, so filling it writes nothing back. The
            // lambda holds the shared pointer, which keeps the block alive as long as the field
            // can still change it.
            QObject::connect(field, &QLineEdit::textChanged, field,
                             [block, entry](const QString& text) { block->texts[std::size_t(entry)] = text; });
            auto* box = new QVBoxLayout;
            box->setSpacing(3);
            box->addWidget(label);
            box->addWidget(field);
            column->addLayout(box);
        }
        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        actions->addStretch();
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        cancel->setFlat(true);
        auto* export_ = new QPushButton(QStringLiteral("Export"));
        export_->setDefault(true);
        QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.closeWith(false); });
        QObject::connect(export_, &QPushButton::clicked, &dialog, [&dialog] { dialog.closeWith(true); });
        actions->addWidget(cancel);
        actions->addWidget(export_);
        column->addLayout(actions);
        return card;
    });
    // A dialog that ends without closeWith gives no value, which counts as "Cancel".
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
}

} // namespace drelk
