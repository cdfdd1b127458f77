#pragma once
// The document page of a project's 3D site view: a toolbar (title, the view presets,
// "Fit", the fly-to field and the "Export" menu) over the canvas, the status line under
// them. A thin view over `Site3dPageState`: the canvas's gestures and the toolbar change
// the state, and the state's `changed` lays the page out again. A click on a hole's stick
// opens its log sheet as a kept tab; a flight to a hole animates the camera over 550 ms.

#include "app/desktop/fence/fence_view_parts.h"
#include "app/desktop/site3d/site3d_page_state.h"
#include "app/log/scene3d/fence_painter.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;

namespace kit {
class Clock;
class DeviceStore;
} // namespace kit

namespace drelk {

class AppServices;
class DocumentsController;
class FenceCanvas;
class Site3dPanel;

class Site3dPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int flightTime = 550;

    Site3dPage(AppServices& services, kit::DeviceStore& store, DocumentsController& documents, QString projectUuid,
               kit::Clock& clock, QWidget* parent = nullptr);
    ~Site3dPage() override;

    Site3dPageState& state() const { return *state_; }
    FenceCanvas* canvas() const { return canvas_; }
    Site3dPanel* panel() const { return panel_; }
    QLabel* titleLabel() const { return toolbar_.title; }
    QLabel* emptyLabel() const { return empty_; }
    QWidget* progress() const { return progress_; }
    QPushButton* presetButton(const QString& label) const { return toolbar_.preset(label); }
    QPushButton* fitButton() const { return toolbar_.fit; }
    QLineEdit* flyField() const { return flyField_; }
    QVariantAnimation* flight() const { return flight_; }
    QPushButton* exportButton() const { return toolbar_.exportButton; }
    QMenu* exportMenu() const { return toolbar_.exportMenu; }
    // The status line's full text.
    QString statusText() const;

    // Flies the camera to the first hole whose identifier is the text, or else holds it.
    void flyTo(const QString& text);
    // Flies the camera to the hole with this uuid, if the model has it.
    void flyToHole(const QString& uuid);
    // Saves the view as "png" or "pdf" through the save dialog.
    QCoro::Task<> exportView(QString format);

protected:
    void changeEvent(QEvent* event) override;
    // The canvas's new size frames the whole site again while the user has not moved it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void restyle();
    FencePainter painterOf(const FenceScene& scene) const;
    void open(const SceneHit& hit);
    void fly(const ModelHole& hole);
    void showVolumes();
    void message(const QString& text);

    AppServices& services_;
    DocumentsController& documents_;
    std::unique_ptr<Site3dPageState> state_;
    const FenceScene* painted_ = nullptr;
    Site3dSettings paintedSettings_;
    QString paintedTheme_;

    QStackedWidget* pages_;
    QWidget* progress_;
    QWidget* body_;
    QLineEdit* flyField_;
    FenceToolbar toolbar_;
    QStackedWidget* area_;
    FenceCanvas* canvas_;
    QLabel* empty_;
    Site3dPanel* panel_;
    QString panelKey_;
    QWidget* status_;
    ElidedLabel* statusLabel_;
    QVariantAnimation* flight_;
    FenceCamera flightStart_;
    FenceCamera flightEnd_;
};

} // namespace drelk
