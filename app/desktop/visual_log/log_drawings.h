#pragma once
// The drawings of one hole's log sheets on the visual log page. A snapshot whose render
// key (the JSON text of its hole, project, records and reference maps) differs from the
// last one started is drawn at once; drawings may overlap, and only the one started last
// is ever shown. A failed drawing keeps the last good one and says why. The logo is
// loaded once per logo address and shared by every drawing that waits for it.

#include "app/log/document/sheet/render_log_pdf.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace drelk {

// One fetch of the logo that every drawing waiting for it shares.
class LogoLoad : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::optional<QByteArray> bytes;
signals:
    void loaded();
};

class LogDrawings : public QObject {
    Q_OBJECT
public:
    using Renderer
        = std::function<QCoro::Task<LogPdfResult>(std::shared_ptr<const LogSnapshot>, std::optional<QByteArray>)>;
    using LogoLoader = std::function<QCoro::Task<std::optional<QByteArray>>(std::optional<QString>)>;

    // By default the sheets are drawn on a worker and the logo fetched by `logLogo`.
    explicit LogDrawings(Renderer renderer = {}, LogoLoader logo = {}, QObject* parent = nullptr);
    ~LogDrawings() override;

    static QString renderKey(const LogSnapshot& snapshot);

    // Draws the snapshot unless its render key is the one of the drawing last started.
    void show(std::shared_ptr<const LogSnapshot> snapshot);
    // Drops every drawing under way.
    void close();

    // The drawing shown, null before the first good one.
    const LogPdfResult* result() const { return result_.get(); }
    std::shared_ptr<const LogPdfResult> shared() const { return result_; }
    // The failure of the drawing last started, none after a good one.
    const std::optional<QString>& error() const { return error_; }
    bool rendering() const { return rendering_; }
    int shownGeneration() const { return shownGeneration_; }
    // Drawings started so far.
    int started() const { return started_; }
    // The page shown, from 1, kept within the sheets of the drawing shown.
    int page() const { return page_; }
    void setPage(int page);

signals:
    void changed();

private:
    QCoro::Task<> draw(std::shared_ptr<const LogSnapshot> snapshot, int token);
    std::shared_ptr<LogoLoad> logoFor(const std::optional<QString>& address);

    Renderer renderer_;
    LogoLoader loadLogo_;
    std::optional<QString> renderKey_;
    std::optional<QString> error_;
    std::shared_ptr<const LogPdfResult> result_;
    std::shared_ptr<LogoLoad> logo_;
    std::optional<QString> logoAddress_;
    int generation_ = 0;
    int shownGeneration_ = 0;
    int started_ = 0;
    int page_ = 1;
    bool rendering_ = true;
};

} // namespace drelk
