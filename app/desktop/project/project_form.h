#pragma once
// The project form: the inputs of a `ProjectFields` in their fixed order, with the
// workspace's clients offered as the client is typed and a line that says whether the
// typed client is known, and fixed suggestion lists for the coordinate system and the
// vertical datum.

#include "app/log/reference.h"

#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QCompleter;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStringListModel;

namespace drelk {

class ProjectFields;

class ProjectFormFields : public QWidget {
    Q_OBJECT
public:
    // The fields and the client source outlive the form. `onChanged` follows every edit.
    // Without `showCoordinates` the coordinate system and datum are not shown.
    ProjectFormFields(ProjectFields& fields, std::function<std::vector<ClientRef>()> clients, bool showCoordinates,
        std::function<void()> onChanged, bool focusName, QWidget* parent = nullptr);

    // The one-line input of a key, null for the notes or a hidden input.
    QLineEdit* line(const char* key) const;
    QPlainTextEdit* notes() const { return notes_; }
    QLabel* clientHelp() const { return clientHelp_; }
    // The suggestion panel of the client, coordinate system or datum input.
    QCompleter* suggestions(const char* key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* labelled(const char* key, QWidget* input, QLabel* help = nullptr);
    QLineEdit* makeLine(const char* key, const QString& hint);
    void attachSuggestions(const char* key);
    void offer(const char* key);
    void edited(const char* key, const QString& text);
    void refresh();

    ProjectFields& fields_;
    std::function<std::vector<ClientRef>()> clients_;
    std::function<void()> onChanged_;
    bool focusName_;
    bool focused_ = false;
    std::map<std::string, QLineEdit*> lines_;
    std::map<std::string, QCompleter*> completers_;
    std::vector<ClientRef> offeredClients_;
    QPlainTextEdit* notes_ = nullptr;
    QLabel* clientHelp_ = nullptr;
};

} // namespace drelk
