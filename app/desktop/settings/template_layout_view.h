#pragma once
// The layout page of the sheet template editor: one drawn sheet of the template at the
// width of the view, with marks for the column edges, the selected column and the header
// items. An administrator drags a column edge in the headings band or a header item by
// its dot, clicks a column or an item to change it in the side panel, and may lay a page
// of another PDF under the sheet to trace. Every change is checked by reading it as a
// template before it goes to the editor; a refused one shows its message instead.

#include "app/desktop/settings/template_preview.h"

#include <QCoroTask>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace drelk {

class WrapLayout;

struct LayoutSelection {
    std::optional<int> column{};
    std::optional<QString> family{};
    std::optional<int> item{};
    bool operator==(const LayoutSelection&) const = default;
};

class TemplateLayoutView : public QWidget {
    Q_OBJECT
public:
    TemplateLayoutView(kit::Json tmpl, std::optional<std::vector<PreviewPage>> pages,
                       std::vector<LogPageGeometry> geometries, std::function<void(const kit::Json&)> onChanged,
                       bool readOnly, QWidget* parent = nullptr);
    ~TemplateLayoutView() override;

    // The editor's new template and drawing; sheet, selection and reference stay.
    void setInputs(kit::Json tmpl, std::optional<std::vector<PreviewPage>> pages, std::vector<LogPageGeometry> geometries);

    // Checks the template by reading it; hands it on or keeps the reader's message.
    bool apply(const kit::Json& candidate);

    const kit::Json& doc() const { return live_ ? *live_ : template_; }
    QString family() const;
    double scale() const { return scale_; }
    int sheet() const { return sheet_; }
    void setSheet(int index);
    const LayoutSelection& selection() const { return selection_; }
    const std::optional<QString>& error() const { return error_; }
    bool readOnly() const { return readOnly_; }
    int referencePage() const { return referencePage_; }
    const QImage& referenceImage() const { return referenceImage_; }
    QWidget* page() const;

    // The gestures, at points of the page in page points.
    void tap(QPointF point);
    bool grab(QPointF point);
    void drag(QPointF point);
    void drop();
    Qt::CursorShape cursorAt(QPointF point) const;

    QCoro::Task<> pickReference();
    // Reads the chosen PDF's pages and shows the wanted one, kept within the pages.
    QCoro::Task<> showReference();
    void setReferencePdf(QByteArray bytes) { referencePdf_ = std::move(bytes); }
    void setReferencePage(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class LayoutCanvas;
    void refreshPanel();
    void refreshChips();
    void placeCanvas();
    void decodeSheet();
    QCoro::Task<> openJsonEditor();

    kit::Json template_;
    std::optional<std::vector<PreviewPage>> pages_;
    std::vector<LogPageGeometry> geometries_;
    std::function<void(const kit::Json&)> onChanged_;
    const bool readOnly_;

    int sheet_ = 0;
    LayoutSelection selection_;
    std::optional<QString> error_;
    std::optional<kit::Json> live_;
    std::optional<std::pair<int, bool>> grabbed_; // index, and whether it is an edge
    std::optional<QByteArray> referencePdf_;
    QImage referenceImage_;
    int referencePage_ = 1;
    QImage sheetImage_;
    double scale_ = 1;
    QString panelKey_;

    QWidget* chipsHost_ = nullptr;
    WrapLayout* chips_ = nullptr;
    QScrollArea* pageScroll_ = nullptr;
    class LayoutCanvas* canvas_ = nullptr;
    QLabel* empty_ = nullptr;
    QScrollArea* panelScroll_ = nullptr;
    QPointer<QLabel> errorLine_;
};

} // namespace drelk
