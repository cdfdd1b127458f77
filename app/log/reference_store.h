#pragma once
// The one observable holder of the workspace's reference data and of the program's own
// copy of the record schema (the fallback used when the reference document has none).
// Replacing the document also sets the process-wide regional settings: the soil
// description standard, the date format and the date-picker locale. Nothing else
// writes them.

#include "app/log/reference.h"

#include <QObject>
#include <memory>

namespace drelk {

class ReferenceStore : public QObject {
    Q_OBJECT

public:
    explicit ReferenceStore(QObject* parent = nullptr);

    // The current reference data; swapped whole on every replacement, so a holder of
    // the pointer keeps a consistent view.
    std::shared_ptr<const Reference> reference() const { return reference_; }
    RecordSchemaPtr fallbackSchema() const { return fallbackSchema_; }

    // Reads the bundled schema asset; on success makes it the fallback and replaces
    // the data with the current document so it takes effect. Any failure (missing
    // asset, bad JSON, a schema that does not parse) changes nothing and tells no one.
    void loadBundledSchema();

    // Builds the reference data from `document` (null for none) and sets the regional
    // settings: the standard from "region"."code", the date format from
    // "region"."date_format" ("d M Y" when absent) and the locale from "region"."locale"
    // (en-AU when absent). Every value is checked before anything changes: on a
    // kit::JsonFormatError the old data and settings stay whole and no listener is told.
    void replace(const Json& document);

    // Throws the kit::JsonFormatError (or schema error) that `replace` would meet on
    // `document`; returns when the document can be taken.
    static void check(const Json& document);

signals:
    void changed();

private:
    std::shared_ptr<const Reference> reference_;
    RecordSchemaPtr fallbackSchema_;
};

} // namespace drelk
