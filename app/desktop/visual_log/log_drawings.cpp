#include "app/desktop/visual_log/log_drawings.h"

#include "app/data/log_sheets/log_logo.h"
#include "app/widgets/log_rendering.h"
#include "app/log/log_json.h"
#include "core/src/json_values.h"
#include "core/src/ui/detached_task.h"

#include <QCoroSignal>
#include <QPointer>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// Loads the logo into `load` and tells those waiting; a failure leaves the sheets
// without a logo.
QCoro::Task<> fetchLogo(LogDrawings::LogoLoader loader, std::shared_ptr<LogoLoad> load, std::optional<QString> address)
{
    try {
        auto fetched = loader(std::move(address));
        load->bytes = co_await std::move(fetched);
    } catch (const std::exception&) {
        load->bytes.reset();
    }
    load->done = true;
    emit load->loaded();
}

} // namespace

LogDrawings::LogDrawings(Renderer renderer, LogoLoader logo, QObject* parent)
    : QObject(parent),
      renderer_(renderer ? std::move(renderer) : Renderer(renderLogOnWorker)),
      loadLogo_(logo ? std::move(logo) : LogoLoader(logLogo))
{
}

LogDrawings::~LogDrawings() = default;

QString LogDrawings::renderKey(const LogSnapshot& snapshot)
{
    return kit::toQString(kit::dumpJson(Json::array({snapshot.hole, snapshot.project, snapshot.records, snapshot.reference})));
}

void LogDrawings::show(std::shared_ptr<const LogSnapshot> snapshot)
{
    QString key = renderKey(*snapshot);
    if (key == renderKey_)
        return;
    renderKey_ = std::move(key);
    const int token = ++generation_;
    ++started_;
    rendering_ = true;
    emit changed();
    kit::runDetached(draw(std::move(snapshot), token), "log sheet drawing");
}

void LogDrawings::close() { ++generation_; }

void LogDrawings::setPage(int page)
{
    const int last = result_ ? std::max(1, int(result_->sheets.size())) : 1;
    page = std::clamp(page, 1, last);
    if (page == page_)
        return;
    page_ = page;
    emit changed();
}

std::shared_ptr<LogoLoad> LogDrawings::logoFor(const std::optional<QString>& address)
{
    if (logo_ && logoAddress_ == address)
        return logo_;
    logoAddress_ = address;
    logo_ = std::make_shared<LogoLoad>();
    kit::runDetached(fetchLogo(loadLogo_, logo_, address), "log sheet logo");
    return logo_;
}

QCoro::Task<> LogDrawings::draw(std::shared_ptr<const LogSnapshot> snapshot, int token)
{
    QPointer<LogDrawings> self(this);
    try {
        const Json& address = valueAt(snapshot->project, "logo_url");
        std::shared_ptr<LogoLoad> logo
            = logoFor(address.is_string() ? std::optional(kit::toQString(address.get<std::string>())) : std::nullopt);
        if (!logo->done) {
            auto loaded = qCoro(logo.get(), &LogoLoad::loaded);
            co_await std::move(loaded);
            // The drawings may have closed with their page while the logo was fetched.
            if (!self)
                co_return;
        }
        auto drawing = renderer_(snapshot, logo->bytes);
        LogPdfResult drawn = co_await std::move(drawing);
        if (!self || token != generation_)
            co_return;
        result_ = std::make_shared<const LogPdfResult>(std::move(drawn));
        shownGeneration_ = token;
        error_.reset();
        rendering_ = false;
        page_ = std::clamp(page_, 1, std::max(1, int(result_->sheets.size())));
        emit changed();
    } catch (const std::exception& failure) {
        if (!self || token != generation_)
            co_return;
        error_ = QString::fromUtf8(failure.what());
        rendering_ = false;
        emit changed();
    }
}

} // namespace drelk
