#pragma once
// The reference data of the benchmarks: the program's bundled record schema.

#include "app/log/reference_store.h"

#include <memory>

namespace drelk::bench {

inline std::shared_ptr<const Reference> bundledReference()
{
    static const std::shared_ptr<const Reference> bundled = [] {
        ReferenceStore store;
        store.loadBundledSchema();
        return store.reference();
    }();
    return bundled;
}

} // namespace drelk::bench
