#pragma once
// The state of the sheet template editor, without widgets: the workspace templates the
// server lists, the chosen one with its working editor options and the template they
// build, the boreholes offered for the preview and the last drawing of the sheet, and
// the exchanges with the server (list, new template, new version, removal), each write
// followed by a sync. The preview is drawn 350 ms after the last change; a newer drawing
// makes older ones void.

#include "app/data/rows_on_device.h"
#include "app/desktop/settings/settings_services.h"
#include "app/log/document/log_template.h"
#include "app/log/document/sheet/log_page_geometry.h"
#include "app/desktop/settings/template_preview.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class Clock;
class TimerHandle;
}

namespace drelk {

class LogTemplateEditorModel : public QObject {
    Q_OBJECT
public:
    // One workspace template as the server lists it.
    struct Own {
        QString uuid;
        QString name;
        QString baseKey;
        long long version = 1;
        Json options = Json::object();
    };
    struct HoleChoice {
        LocationOnDevice hole;
        QString label;
    };

    LogTemplateEditorModel(SettingsServices services, kit::Clock& clock);
    ~LogTemplateEditorModel() override;

    // Starts the list and the holes together.
    void start();

    std::vector<Own> templates;
    bool loading = true;
    bool canEdit = false;
    bool saving = false;
    std::optional<QString> errorText;
    QString chosenKey = QStringLiteral("as1726");
    LogTemplatePtr baseTemplate;
    Json options = Json::object();
    bool dirty = false;
    std::optional<Json> applied;
    std::optional<QString> problem;
    std::vector<HoleChoice> holes;
    std::optional<size_t> hole;
    std::optional<std::vector<PreviewPage>> pages;
    std::vector<LogPageGeometry> geometries;
    QString mode = QStringLiteral("settings");
    int generation = 0;
    // Counts the times the form's fields must be made anew: each choice and each fold.
    int formEpoch = 0;

    const Own* current() const;
    bool editable() const;
    // What the preview draws and Export writes.
    LogTemplatePtr shownTemplate() const;
    // Where the form's hints come from.
    LogTemplatePtr hintTemplate() const;
    // What the layout view lays out.
    Json layoutTemplate() const;
    bool canSave() const;

    QCoro::Task<> load();
    QCoro::Task<> loadHoles();
    // Drops unsaved edits; the view asks first.
    void choose(const QString& key);
    void chooseHole(size_t index);
    // One edit of the options; the preview follows after the quiet spell.
    void change(const std::function<void(Json& options)>& edit);
    void enterLayout();
    void leaveLayout();
    void layoutChanged(const Json& document);

    // The form's edits.
    void setName(const QString& text);
    void setTitle(const QString& family, const QString& text);
    void setWording(const QString& key, const QString& text);
    void setHeading(const QString& family, const QString& column, const QString& text);
    void setColumnShown(const QString& family, const QString& column, bool shown);
    void setEdges(const char* key, const QString& text);
    void setFormat(const char* key, const std::optional<QString>& value);

    QCoro::Task<> redraw();
    QCoro::Task<> save();
    QCoro::Task<> copy();
    // Reads the template file and posts it as a new workspace template.
    QCoro::Task<> importFile(QString path);
    QCoro::Task<> remove();
    // The shown template as a file: JSON indented by one space, and its suggested name.
    QByteArray exportBytes() const;
    QString exportName() const;

    // `baseOf` of the editor: the options' "base" document when it reads, else the
    // built-in of the key, else as1726.
    static LogTemplatePtr baseOf(const QString& baseKey, const Json& options);
    // A number without decimals when whole, else in its shortest form.
    static QString number(double value);

signals:
    void changed();

private:
    QCoro::Task<> saveAs(std::optional<QString> uuid, QString baseKey, QString name, Json options);
    void rebuild();
    void scheduleRedraw();

    SettingsServices services_;
    kit::Clock& clock_;
    std::unique_ptr<kit::TimerHandle> debounce_;
};

} // namespace drelk
