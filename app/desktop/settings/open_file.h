#pragma once
// Choosing a file to read: the system's open dialog with one type filter in the program,
// a scripted answer in tests (while a `ScriptedOpenFile` lives).

#include <QString>
#include <optional>

class QWidget;

namespace drelk {

// The chosen path, or none when the user cancels. `label` names the type, `extension`
// is without a dot.
std::optional<QString> chooseFileToOpen(QWidget* context, const QString& label, const QString& extension);

class ScriptedOpenFile {
public:
    explicit ScriptedOpenFile(std::optional<QString> answer);
    ~ScriptedOpenFile();
    ScriptedOpenFile(const ScriptedOpenFile&) = delete;
    ScriptedOpenFile& operator=(const ScriptedOpenFile&) = delete;

    std::optional<QString> answer;
    int asked = 0;

private:
    ScriptedOpenFile* before_;
};

} // namespace drelk
