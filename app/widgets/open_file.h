#pragma once
// Choosing files to read: the system's open dialog with one type filter of one or more
// extensions in the program, a scripted answer in tests (while a `ScriptedOpenFile` lives).

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace drelk {

// The chosen path, or none when the user cancels. `label` names the type; `extensions`
// are without a dot ("jpg", "jpeg"), matched in either case.
std::optional<QString> chooseFileToOpen(QWidget* context, const QString& label, const QStringList& extensions);

// The chosen paths in the order the dialog gives them, empty when the user cancels.
QStringList chooseFilesToOpen(QWidget* context, const QString& label, const QStringList& extensions);

// Whether a `ScriptedOpenFile` answers the open dialogs now.
bool openFileScripted();

// While it lives, the open dialogs answer `answer` without showing: the first path (or
// none) for a single file, every path for several.
class ScriptedOpenFile {
public:
    explicit ScriptedOpenFile(std::optional<QString> answer);
    explicit ScriptedOpenFile(const QString& answer) : ScriptedOpenFile(std::optional<QString>(answer)) {}
    explicit ScriptedOpenFile(QStringList answer);
    ~ScriptedOpenFile();
    ScriptedOpenFile(const ScriptedOpenFile&) = delete;
    ScriptedOpenFile& operator=(const ScriptedOpenFile&) = delete;

    QStringList answer;
    int asked = 0;
    // The extensions of the last question, as the dialog's filter would hold them.
    QStringList extensions;

private:
    ScriptedOpenFile* before_;
};

} // namespace drelk
