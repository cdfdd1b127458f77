#pragma once
// The excavation photo and field sketch of a test pit for its log: each photograph of
// type "excavation" or "sketch", with its stored image, else the image fetched from the
// address the server gave (https only, within 20 s and a size bound). A picture without
// bytes, or whose bytes do not decode, is left out without a message.

#include "app/data/rows_on_device.h"
#include "app/log/document/sheet/log_snapshot.h"

#include <QCoroTask>
#include <vector>

namespace drelk {

class Repository;

// Empty for every hole but a test pit. A "caption" that is not a text throws
// kit::JsonFormatError; failures of the repository reach the caller.
QCoro::Task<std::vector<LogImage>> pitImages(Repository& repository, LocationOnDevice hole);

} // namespace drelk
