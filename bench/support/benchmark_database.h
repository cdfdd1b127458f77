#pragma once
// The database of the benchmarks: one project, 20 investigations, 200 holes and 500
// strata records a hole (100,000 records).

namespace kit {
class Connection;
}

namespace drelk::bench {

constexpr int holes = 200;
constexpr int recordsPerHole = 500;

// Fills an empty program database on `connection` (inside a transaction, for speed).
// The holes are "h0" to "h199", their records "h<n>-r<m>".
void fillBenchmarkDatabase(kit::Connection& connection);

} // namespace drelk::bench
