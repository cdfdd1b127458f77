#pragma once
// The workspace's log sheet settings as the settings dialog holds them: read from the
// server's answer, changed through the dialog's fields, and written as the body of the
// save. Nothing is checked here; the server decides what it takes.

#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

using TextPairs = std::vector<std::pair<QString, QString>>;

struct SheetSettingsForm {
    struct CodeGroup {
        QString group;
        TextPairs codes; // value → the workspace's code, in the order of "code_values"
    };
    struct DefectType {
        QString code;
        QString label;
        QString behavesAs = QStringLiteral("other");
    };
    struct HeaderField {
        std::optional<QString> key;
        QString label;
    };

    QString footnote;
    QString placeholders; // comma separated
    TextPairs defaultSampleCodes; // sample type → standard code; the types listed
    TextPairs sampleCodes;        // sample type → code, for the listed types
    TextPairs templateNames;
    QString templateKey = QStringLiteral("as1726");
    std::vector<CodeGroup> codes;
    QStringList defectTypeValues;
    std::vector<DefectType> defectTypes;
    std::vector<HeaderField> headerFields;
    bool canEdit = false;

    static const QStringList& standardDefectTypes();
    static SheetSettingsForm fromAnswer(const kit::Json& answer);
    kit::Json body() const;

    // The display names of sample types and weathering grades; the key itself, or
    // nothing for a grade, when the table lacks it.
    static QString sampleTypeName(const QString& key);
    static QString weatheringName(const QString& grade);
    // The code the built-in of `templateKey` (as1726 when none has it) prints for the
    // value of the group, else the value.
    static QString builtInCode(const QString& templateKey, const QString& group, const QString& value);
};

} // namespace drelk
