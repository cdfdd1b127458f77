#pragma once
// The field sheets of one hole beside its grid: a strip of page tabs, the chosen page in
// a pan-and-zoom viewer, adding scans (PDFs split into pages), removing a page, marking
// the active one, and having the server read the sheets into a draft of the hole's
// records. Pages are kept here first and reach the server with the next sync.

#include "app/db/app_tables.h"
#include "core/src/db/subscription.h"

#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QHBoxLayout;
class QLabel;
class QNetworkAccessManager;
class QPushButton;
class QToolButton;

namespace drelk {

class AppServices;

// One page's image in a viewer that fits it to the pane's width, zoomed and panned by the
// shared transform.
class FieldSheetPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString unavailable
        = QStringLiteral("This page has not reached this computer yet. It arrives with the next sync.");

    FieldSheetPage(AppServices& services, FieldSheet sheet, QTransform* transform, QWidget* parent = nullptr);
    ~FieldSheetPage() override;

    const QString& uuid() const { return sheet_.uuid; }
    // Loading, the image, or the note that the page is not here.
    bool loading() const { return loading_; }
    bool hasImage() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QCoro::Task<> load(AppServices& services);
    QRectF fitted() const;

    FieldSheet sheet_;
    QTransform* transform_;
    std::unique_ptr<QNetworkAccessManager> client_;
    QImage image_;
    bool loading_ = true;
    QPointF dragFrom_;
};

class FieldSheetPane : public QWidget {
    Q_OBJECT
public:
    static inline const QString noSheet = QStringLiteral(
        "No field sheet for this hole yet. “Add scan” pins the handwritten log here, beside the grid you type it into. "
        "PDFs are split into pages.");
    static inline const QString unreadable = QStringLiteral("That file could not be read as a scan: ");
    static constexpr double minScale = 0.2;
    static constexpr double maxScale = 8.0;

    FieldSheetPane(AppServices& services, QString holeUuid, QWidget* parent = nullptr);
    ~FieldSheetPane() override;

    const std::vector<FieldSheet>& sheets() const { return sheets_; }
    // The sheet shown: the one chosen, else the first of the list.
    const FieldSheet* shown() const;
    double scale() const { return transform_.m11(); }
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    FieldSheetPage* page() const { return page_; }

    void zoom(double factor);
    void fit();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int narrowWidth = 820;
    void restyle();
    void fitTools();
    void rebuild();
    void select(const QString& uuid);
    QCoro::Task<> addScans();
    QCoro::Task<> removeShown();
    void makeActive();

    AppServices& services_;
    QString holeUuid_;
    kit::Subscription stream_;
    std::vector<FieldSheet> sheets_;
    bool loaded_ = false;
    QTransform transform_;
    std::optional<QString> selected_;
    bool busy_ = false;
    std::optional<QString> error_;

    QHBoxLayout* tabs_;
    QWidget* tabStrip_;
    QToolButton* zoomOut_;
    QToolButton* zoomIn_;
    QToolButton* fit_;
    QPushButton* makeActive_;
    QToolButton* remove_;
    QPushButton* read_;
    QPushButton* add_;
    QWidget* spinner_;
    QFrame* line_;
    QLabel* errorLine_;
    QWidget* body_;
    QLabel* note_;
    FieldSheetPage* page_ = nullptr;
};

} // namespace drelk
