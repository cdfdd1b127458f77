/*
 * Takes picked photos or scans through to reviewed hole positions. showSurveyImport requires an
 * investigation with a server id, splits the files into pages on a worker thread, has the server
 * read them behind a waiting dialog and opens SurveyReviewView on the answer. The view leaves
 * ticks, holes, errors and progress to the SurveyReview it shares; its handlers pass changes on,
 * and the list is rebuilt from the review in a refresh queued on the event loop. A move or the
 * write runs detached and holds the review itself, so it can finish after the view is gone.
 */
#include "app/desktop/import/survey_import.h"

#include "app/data/repository.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/import/notice_dialog.h"
#include "app/desktop/import/on_worker.h"
#include "app/desktop/import/reading_dialog.h"
#include "app/widgets/open_file.h"
#include "app/survey/survey_pages.h"
#include "app/survey/survey_position.h"
#include "app/survey/survey_reading.h"
#include "app/services.h"
#include "core/src/api.h"
#include "core/src/json_values.h"
#include "core/src/office/office_theme.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace drelk {

namespace {


QLabel* textLine(const QString& text, const QColor& colour, QWidget* themed, double size = 11.5)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    // Titles, errors and warnings come from the server and must not be parsed as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(kit::themeFont(themed, size));
    label->setStyleSheet(kit::colourStyle(colour));
    return label;
}

QString readingUuid(const kit::Json& reading) { return kit::textOr(reading, "uuid"); }

// Runs on a worker thread, so it must not touch widgets. Each file is read whole into memory. The
// first one that cannot be opened ends the run with its name in the message, and the files already
// read are dropped with it.
std::vector<SurveyFile> readFiles(const QStringList& paths)
{
    std::vector<SurveyFile> files;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                (QFileInfo(path).fileName() + QStringLiteral(" could not be opened: ") + file.errorString()).toStdString());
        files.push_back({ file.readAll(), QFileInfo(path).fileName() });
    }
    return files;
}

// The `review` parameter sits in the coroutine's frame, which keeps the review alive until `step`
// ends, even if the dialog closes meanwhile. If `step` throws, `after` is not called.
QCoro::Task<> keepWhile(std::shared_ptr<SurveyReview> review, QCoro::Task<> step, std::function<void()> after)
{
    co_await std::move(step);
    (void)review;
    after();
}

} // namespace

SurveyReviewView::SurveyReviewView(kit::OfficeDialog& dialog, Repository& repository,
                                   std::shared_ptr<SurveyReview> review, QString investigation)
    : QWidget(&dialog) // in the dialog from the start, so that its colours are the dialog's theme
    , dialog_(dialog)
    , review_(std::move(review))
{
    setObjectName(QStringLiteral("survey-review"));
    setFixedSize(760, 520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel(surveyTitle);
    heading->setProperty("officeRole", "dialogTitle");
    column->addWidget(heading);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 8, 0);
    // refresh() puts each new list into this layout, so it must be set before the first refresh.
    listColumn_ = holderColumn;
    scroll->setWidget(holder);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    close_ = new QPushButton(QStringLiteral("Cancel"));
    close_->setFlat(true);
    write_ = new QPushButton;
    write_->setDefault(true);
    buttons->addWidget(close_);
    buttons->addWidget(write_);
    column->addLayout(buttons);
    QObject::connect(close_, &QPushButton::clicked, &dialog_, [this] { dialog_.dismiss(); });
    QObject::connect(write_, &QPushButton::clicked, this, [this] { start(review_->apply()); });
    // A move or the write under way is let finish before the dialog goes.
    dialog_.setDismissRequest([this] {
        // A request to close during a step is dropped, not remembered: the user has to ask again
        // once the step has ended.
        if (!review_->busy())
            dialog_.dismiss();
    });
    // Holes can change while the dialog is open, so the choices follow the stored list. The
    // callback only queues a refresh, so it may come before the first list is built.
    holes_ = repository.watchLocations(investigation, [this](const std::vector<LocationOnDevice>& holes) {
        choices_ = surveyHoleChoices(holes);
        scheduleRefresh();
    });
    refresh();
}

// QCoro tasks start at once, so `step` is already under way when it arrives here. The first
// refresh shows the review in its running state, the second what the step left behind. The view
// may be destroyed in between, hence the guarded pointer.
void SurveyReviewView::start(QCoro::Task<> step)
{
    QPointer<SurveyReviewView> self(this);
    scheduleRefresh();
    kit::runDetached(keepWhile(review_, std::move(step),
                               [self] {
                                   if (self)
                                       self->scheduleRefresh();
                               }),
                     "Survey review");
}

// Handlers call this from signals of widgets that refresh() throws away, so the rebuild waits for
// the event loop. Calls are also merged: of three in one event, the first starts the timer, the
// other two return, and the list is rebuilt once. The timer is bound to the view and does not fire
// after it is destroyed.
void SurveyReviewView::scheduleRefresh()
{
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change made during it queues another one.
        pending_ = false;
        refresh();
    });
}

// Builds one reading's row from the review's present state. The handlers capture the uuid and not
// `reading`, which is only a reference and need not outlast this call.
QWidget* SurveyReviewView::card(const kit::Json& reading)
{
    const QString uuid = readingUuid(reading);
    const bool read = kit::textOr(reading, "status") == QLatin1String("completed");
    const bool done = review_->done().has_value();
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("survey-reading"));
    // Naming the object keeps the border off the labels inside, since QLabel is a QFrame as well.
    card->setStyleSheet(QStringLiteral("QFrame#survey-reading { border: 1px solid %1; border-radius: 6px; }")
                            .arg(kit::cssColour(kit::themeLine(this))));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    auto* tick = new QCheckBox;
    tick->setObjectName(QStringLiteral("survey-choose"));
    // Set before the handler is connected, so that drawing the state does not count as a user's
    // change.
    tick->setChecked(review_->chosen(uuid));
    tick->setEnabled(review_->canTick(reading));
    QObject::connect(tick, &QCheckBox::toggled, this, [this, uuid](bool on) {
        review_->setChosen(uuid, on);
        scheduleRefresh();
    });
    row->addWidget(tick, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    QString title = kit::textOr(reading, "title");
    // A title "Photo 2" with the proposed identifier "BH3" becomes "Photo 2 · reads as BH3". A
    // missing or empty identifier leaves the title alone.
    if (const auto read_as = kit::readString(reading, "proposed_identifier"); read_as && !read_as->isEmpty())
        title += QStringLiteral(" · reads as ") + *read_as;
    text->addWidget(textLine(title, kit::themeInk(this), this, 13));
    // Reaches back to the title just added to give it the heavier weight. The cast relies on item
    // 0 being that label, so nothing may be added before it.
    static_cast<QLabel*>(text->itemAt(0)->widget())->setFont(kit::themeFont(this, 13, 600));
    if (read) {
        // Only an object counts as a result; for anything else surveyPosition gets an empty value
        // and words the line itself.
        const auto found = reading.find("effective_result");
        const std::optional<kit::Json> position
            = found != reading.end() && found->is_object() ? std::optional<kit::Json>(*found) : std::nullopt;
        text->addWidget(textLine(surveyPosition(position), kit::themeMuted(this), this));
    } else {
        // Any status other than "completed" lands here, with the server's reason if it gave one.
        text->addWidget(textLine(kit::readString(reading, "error").value_or(QStringLiteral("Could not be read.")),
                                 kit::themeMuted(this), this));
    }
    const kit::Json& validation = kit::mapAt(reading, "validation");
    for (const kit::Json& error : kit::listAt(validation, "errors"))
        text->addWidget(textLine(kit::jsonText(error), kit::themeAt(this).scheme.error, this));
    for (const kit::Json& warning : kit::listAt(validation, "warnings"))
        text->addWidget(textLine(kit::jsonText(warning), kit::themeMuted(this), this));
    // Offered only for a reading that was read, and only until the write is done. The box already
    // shows its new state, so its handler stores the value without a rebuild.
    if (read && !done) {
        auto* replace = new QCheckBox(QStringLiteral("Replace a position already set"));
        replace->setObjectName(QStringLiteral("survey-replace"));
        replace->setChecked(review_->replace(uuid));
        QObject::connect(replace, &QCheckBox::toggled, this, [this, uuid](bool on) { review_->setReplace(uuid, on); });
        text->addWidget(replace);
    }
    row->addLayout(text, 1);

    auto* holeColumn = new QVBoxLayout;
    holeColumn->setSpacing(2);
    auto* label = new QLabel(QStringLiteral("Hole"));
    label->setProperty("officeRole", "helper");
    holeColumn->addWidget(label);
    auto* hole = new QComboBox;
    hole->setObjectName(QStringLiteral("survey-hole"));
    hole->setFixedWidth(170);
    for (const SurveyHoleChoice& choice : choices_)
        hole->addItem(choice.identifier, choice.serverId);
    const std::optional<long long> current = review_->holeOf(reading, choices_);
    // findData gives -1 for a hole that is not among the choices, and the box then shows no
    // selection, the same as for a reading without a hole.
    hole->setCurrentIndex(current ? hole->findData(*current) : -1);
    hole->setEnabled(review_->canMove(reading));
    // `activated` fires for the user's picks and not for the setCurrentIndex above. It also fires
    // when the same entry is picked again, so an unchanged hole is filtered out to avoid a
    // needless move.
    QObject::connect(hole, &QComboBox::activated, this, [this, hole, uuid, current](int index) {
        const long long chosen = hole->itemData(index).toLongLong();
        if (current && *current == chosen)
            return;
        start(review_->assign(uuid, chosen));
    });
    holeColumn->addWidget(hole);
    holeColumn->addStretch();
    row->addLayout(holeColumn);
    return card;
}

// Replaces the whole list and sets the buttons from the review. The old list is hidden at once so
// that the two are never seen together, and deleted when control is back in the event loop.
void SurveyReviewView::refresh()
{
    if (list_) {
        list_->hide();
        list_->deleteLater();
    }
    list_ = new QWidget;
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(textLine(QStringLiteral("Each reading is matched to a hole by the name on the photo. Change the "
                                              "hole where it is wrong; untick what should not be written."),
                               kit::themeMuted(this), this));
    column->addSpacing(2);
    for (const kit::Json* reading : review_->readings())
        column->addWidget(card(*reading));
    if (const auto& error = review_->error()) {
        auto* line = textLine(*error, kit::themeAt(this).scheme.error, this, 13);
        line->setObjectName(QStringLiteral("survey-error"));
        column->addWidget(line);
    }
    if (const auto& done = review_->done()) {
        auto* line = textLine(*done, kit::themeAccent(this), this, 13);
        line->setObjectName(QStringLiteral("survey-done"));
        column->addWidget(line);
    }
    column->addStretch();
    listColumn_->addWidget(list_);

    // Both buttons are off while a step runs, in step with the dismiss handler, which ignores
    // closing then. With no step running, one chosen reading is enough to enable the write and
    // none disables it. After the write that button disappears and "Cancel" turns into "Close".
    const bool busy = review_->busy().has_value();
    close_->setText(review_->done() ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    close_->setEnabled(!busy);
    write_->setVisible(!review_->done());
    write_->setText(review_->writeLabel());
    write_->setEnabled(!busy && review_->chosenCount() >= 1);
}

// The window can be closed during any of the waits, so `view` is checked before the work goes on.
// `services` is held by reference and must outlive the whole import.
QCoro::Task<> showSurveyImport(QWidget* context, std::optional<QString> investigation, AppServices& services)
{
    QPointer<QWidget> view(context);
    std::optional<Investigation> log;
    if (investigation && !investigation->isEmpty()) {
        auto finding = services.repository().investigation(*investigation);
        log = co_await std::move(finding);
        if (!view)
            co_return;
    }
    // `log` is only looked up for a non-empty investigation, so past this point `*investigation`
    // holds a value.
    if (!log || !log->serverId) {
        auto telling = showNotice(view, surveyTitle, surveyLogUnsynced);
        co_await std::move(telling);
        co_return;
    }
    const QStringList paths = chooseFilesToOpen(view, surveyFileTypes,
        { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
          QStringLiteral("pdf") });
    if (paths.isEmpty() || !view)
        co_return;
    std::optional<QString> failure;
    QList<kit::UploadFile> pages;
    try {
        // Reading and splitting can take long, so they leave the interface thread free. `paths` is
        // copied into the work because it is used on another thread.
        auto splitting = onWorker([paths] { return surveyUploads(readFiles(paths)); });
        pages = co_await std::move(splitting);
    } catch (const std::exception& error) {
        // Kept for the notice below, as a handler cannot await.
        failure = QStringLiteral("That file could not be read as a photo or a scan: ") + QString::fromUtf8(error.what());
    }
    if (!view)
        co_return;
    // The page count is judged only if the splitting worked, so an earlier failure is not
    // overwritten.
    if (!failure)
        failure = surveyPagesRefusal(int(pages.size()));
    if (failure) {
        auto telling = showNotice(view, surveyTitle, *failure);
        co_await std::move(telling);
        co_return;
    }
    kit::Api& api = services.session().api();
    auto reading = readOnServer(view, api, surveyReadingSteps(api, *investigation, pages), surveyReadingTitle);
    const std::optional<kit::Json> answer = co_await std::move(reading);
    // No answer means the user cancelled or readOnServer has already told the failure, so nothing
    // more is said.
    if (!answer || !view)
        co_return;
    // Shared and not owned by the view, because a move or the write can outlast the dialog.
    auto review = std::make_shared<SurveyReview>(api, services.sync(), *investigation, kit::mapAt(*answer, "survey_import"));
    auto showing = showDesktopDialog<bool>(view, [&repository = services.repository(), review,
                                                  uuid = *investigation](kit::OfficeDialog& dialog) {
        return new SurveyReviewView(dialog, repository, review, uuid);
    });
    co_await std::move(showing);
}

} // namespace drelk
