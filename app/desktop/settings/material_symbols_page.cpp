/*
 * Shows the symbol list and keeps it in step with the server. The state lives in a few members
 * (symbols, query, error text, loading and edit flags), and refresh() rebuilds the rows and the
 * notice from them after a change. load() fetches the catalogue, shows it and then publishes it
 * locally; edit() opens the editor and loads again after a save. Both are coroutines started
 * detached from clicks, so after a wait they check that the page still exists before touching it.
 */
#include "app/desktop/settings/material_symbols_page.h"

#include "app/desktop/settings/material_symbols_model.h"
#include "app/desktop/settings/settings_parts.h"
#include "app/desktop/settings/symbol_editor.h"
#include "app/desktop/settings/symbol_sample.h"
#include "app/log/reference_store.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/json_values.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "app/db/app_database.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace drelk {

namespace {

// One listed symbol; clicked only when it can be edited.
class SymbolRow : public QWidget {
public:
    // A row that cannot be edited drops its callback, and the empty function is what later makes
    // the mouse handler ignore clicks.
    SymbolRow(const kit::Json& symbol, bool editable, std::function<void()> onClick)
        : onClick_(editable ? std::move(onClick) : nullptr)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(12);
        auto* sample = new SymbolSample(symbol);
        sample->setFixedSize(58, 40);
        row->addWidget(sample);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* title = new QLabel(kit::textOr(symbol, "code") + QStringLiteral(" · ") + kit::textOr(symbol, "name"));
        title->setFont(kit::themeFont(this, 13, 600));
        QString subtitle = kit::textOr(symbol, "category");
        // Only an explicit false reads as inactive, the same test publishSymbols uses to leave a
        // symbol out.
        if (symbol.is_object() && symbol.contains("is_active") && symbol["is_active"] == false)
            subtitle += QStringLiteral(" · Inactive");
        auto* under = new QLabel(subtitle);
        under->setProperty("officeRole", "helper");
        texts->addWidget(title);
        texts->addWidget(under);
        row->addLayout(texts, 1);
        if (editable) {
            auto* pen = new QLabel(QStringLiteral("✎"));
            pen->setProperty("officeRole", "helper");
            row->addWidget(pen);
            setCursor(Qt::PointingHandCursor);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing the button outside the row cancels the click, as with a push button.
        if (onClick_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

} // namespace

MaterialSymbolsPage::MaterialSymbolsPage(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(services)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Material Symbols"));
    title->setFont(kit::themeFont(this, 22, 600));
    count_ = new QLabel;
    count_->setProperty("officeRole", "helper");
    search_ = new QLineEdit;
    search_->setPlaceholderText(QStringLiteral("Search legend codes"));
    search_->setAccessibleName(QStringLiteral("Search legend codes"));
    search_->setFixedWidth(240);
    add_ = new QPushButton(QStringLiteral("Add symbol"));
    add_->setDefault(true);
    refresh_ = new QPushButton(QStringLiteral("Refresh"));
    refresh_->setFlat(true);
    top->addWidget(title);
    top->addWidget(count_, 0, Qt::AlignBottom);
    top->addStretch();
    top->addWidget(search_);
    top->addWidget(add_);
    top->addWidget(refresh_);
    column->addLayout(top);
    progress_ = new QProgressBar;
    // An empty range turns the bar into a busy indicator, since the load reports no progress.
    progress_->setRange(0, 0);
    progress_->setFixedHeight(3);
    progress_->setTextVisible(false);
    column->addWidget(progress_);
    notice_ = new QLabel;
    notice_->setWordWrap(true);
    column->addWidget(notice_);

    list_ = new QWidget;
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    setScrolled(scroll, list_);
    column->addWidget(scroll, 1);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text;
        refresh();
    });
    // No symbol means a new one; a row passes its own symbol instead.
    connect(add_, &QPushButton::clicked, this, [this] { kit::runDetached(edit(std::nullopt), "material symbol"); });
    connect(refresh_, &QPushButton::clicked, this, [this] { kit::runDetached(load(), "material symbols"); });
    // Needs all the widgets above, as refresh() uses them without null checks. loading_ starts
    // true, so this first pass already shows the busy bar and disables both buttons.
    refresh();
    kit::runDetached(load(), "material symbols");
}

QCoro::Task<> MaterialSymbolsPage::load()
{
    // Turns null when the page is destroyed, which can happen during either wait below.
    QPointer<MaterialSymbolsPage> self(this);
    loading_ = true;
    errorText_.clear();
    refresh();
    try {
        auto asking = services_.api.request(QStringLiteral("/material-symbols"));
        const kit::Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        // The list is replaced only once an answer has arrived, so a failed request keeps the rows
        // already shown.
        symbols_ = kit::Json::array();
        for (const kit::Json* symbol : kit::objectsIn(kit::listAt(kit::mapAt(answer, "catalogue"), "patterns")))
            symbols_.push_back(*symbol);
        standardSymbols_ = kit::stringsIn(kit::listAt(answer, "standard_symbols"));
        canEdit_ = kit::flag(answer, "can_edit");
        // Shows the new list before the local write finishes. loading_ is still true, so the bar
        // stays visible and Add stays disabled.
        refresh();
        // The symbols are passed by value, so the write works on its own copy. A failure here
        // lands in the same handler as a failed request, but the list from the server stays.
        auto publishing = publishSymbols(services_.sync, services_.database, services_.reference, symbols_);
        co_await std::move(publishing);
    } catch (const std::exception& failure) {
        if (!self)
            co_return;
        errorText_ = kit::failureText(failure);
        // After a failure the page is read-only until a later load succeeds.
        canEdit_ = false;
        // The local reference is only a fallback for an empty list; rows from an earlier load are
        // preferred to it.
        if (symbols_.empty()) {
            // The reference is held while its patterns are read.
            const auto reference = services_.reference.reference();
            for (const kit::Json* symbol : kit::objectsIn(kit::listAt(reference->json, "ground_patterns")))
                symbols_.push_back(*symbol);
        }
    }
    // Both the normal path and the handled failure come through here, the first straight from the
    // wait on the publishing.
    if (!self)
        co_return;
    loading_ = false;
    refresh();
}

QCoro::Task<> MaterialSymbolsPage::edit(std::optional<kit::Json> symbol)
{
    QPointer<MaterialSymbolsPage> self(this);
    auto editing = showSymbolEditor(this, services_, std::move(symbol), standardSymbols_);
    const bool saved = co_await std::move(editing);
    // A cancelled edit changes nothing here. After a save the catalogue is fetched again rather
    // than patched, which also publishes the change locally.
    if (saved && self) {
        auto loading = load();
        co_await std::move(loading);
    }
}

void MaterialSymbolsPage::refresh()
{
    // Counts the whole catalogue, not the matches of the search.
    count_->setText(QString::number(symbols_.size()) + (symbols_.size() == 1 ? QStringLiteral(" legend code")
                                                                                : QStringLiteral(" legend codes")));
    add_->setEnabled(canEdit_ && !loading_);
    refresh_->setEnabled(!loading_);
    progress_->setVisible(loading_);
    if (!errorText_.isEmpty())
        notice_->setText(QStringLiteral("Showing available symbols. Connect to the server to edit. ") + errorText_);
    else if (!loading_ && !canEdit_)
        notice_->setText(QStringLiteral("Only workspace administrators can add or modify material symbols."));
    // Repeats the conditions that chose the text above. During a load without an error no text is
    // set, so the old one is hidden instead of cleared.
    notice_->setVisible(!errorText_.isEmpty() || (!loading_ && !canEdit_));
    notice_->setStyleSheet(errorText_.isEmpty()
                               ? QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeMuted(this)))
                               : QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAt(this).scheme.error)));

    // Rows are deleted later, not at once, because a refresh can start while an event of one of
    // them is still being handled. Until then they remain children of the list, so they are hidden
    // first. The stretch at the end is an item without a widget, and deleting the item is enough
    // for it.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    int shown = 0;
    for (const kit::Json& symbol : symbols_) {
        if (!symbolMatches(symbol, query_))
            continue;
        ++shown;
        // The click handler holds its own copy of the symbol, because a load can replace symbols_
        // while the row still exists.
        rows_->addWidget(new SymbolRow(symbol, canEdit_, [this, symbol] {
            kit::runDetached(edit(symbol), "material symbol");
        }));
    }
    if (shown == 0) {
        auto* none = new QLabel(QStringLiteral("No matching material symbols."));
        none->setProperty("officeRole", "helper");
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(120);
        rows_->addWidget(none);
    }
    rows_->addStretch();
}

} // namespace drelk
