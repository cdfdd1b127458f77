/*
 * Fills the document with the visual log page and hands that page a callback for when drawing
 * fails. The callback receives the error's text and builds a banner over the quick page preview of
 * the same hole.
 */
#include "app/desktop/workspace/log_sheet_document.h"

#include "app/data/rows_on_device.h"
#include "app/desktop/desktop_theme.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/shared_views.h"

#include <QLabel>
#include <QVBoxLayout>

namespace drelk {

namespace {

// The banner over the page preview, on the window chrome colour.
class FallbackBanner : public kit::ThemedView {
public:
    FallbackBanner(const QString& text, QWidget* parent = nullptr)
        : kit::ThemedView(parent)
        , label_(new QLabel(text, this))
    {
        setObjectName(QStringLiteral("log-sheet-fallback"));
        label_->setWordWrap(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 6, 10, 6);
        layout->addWidget(label_);
    }

protected:
    // Text and background colours are read from the theme afresh at each call. A plain child
    // widget does not paint its palette's window colour by itself, hence the automatic fill.
    void restyle() override
    {
        label_->setStyleSheet(QStringLiteral("color:%1;font-size:11.5px;").arg(kit::cssColour(kit::themeMuted(this))));
        QPalette own = this->palette();
        own.setColor(QPalette::Window, desktopChrome(this));
        setPalette(own);
        setAutoFillBackground(true);
    }

private:
    QLabel* label_;
};

} // namespace

LogSheetDocument::LogSheetDocument(const WorkspaceContext& context, const LocationOnDevice& hole, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("log-sheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString holeUuid = hole.location.uuid;
    const DesktopDocument visualLog{.kind = DocumentKind::visualLog, .locationUuid = holeUuid};
    // The callback keeps this pointer, so the context must outlive the page. The hole's uuid is
    // copied instead, so the callback does not need the row passed in here.
    const WorkspaceContext* shared = &context;
    layout->addWidget(context.pages.page(context,
        PageRequest{
            .document = visualLog,
            .hole = &hole,
            .fallback = [shared, holeUuid](const QString& error) { return fallback(*shared, holeUuid, error); },
        }));
}

QString LogSheetDocument::fallbackText(const QString& error)
{
    return QStringLiteral("The printed sheet could not be drawn, so this is the quick preview. (") + error
        + QStringLiteral(")");
}

// The column is returned without a parent, so whoever asks for it must place or delete it.
QWidget* LogSheetDocument::fallback(const WorkspaceContext& context, const QString& holeUuid, const QString& error)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new FallbackBanner(fallbackText(error)));
    // The stretch gives the preview all spare height and leaves the banner at the height of its
    // text.
    layout->addWidget(context.pages.pagePreview(context, holeUuid), 1);
    return column;
}

} // namespace drelk
