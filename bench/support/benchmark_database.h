#pragma once
// The databases of the benchmarks. The records database: one project, 20 investigations,
// 200 holes and 500 strata records a hole (100,000 records). The holes project: one
// project of 5 investigations and 10,000 holes without records.

namespace kit {
class Connection;
}

namespace drelk::bench {

constexpr int holes = 200;
constexpr int recordsPerHole = 500;

// Fills an empty program database on `connection` (inside a transaction, for speed).
// The holes are "h0" to "h199", their records "h<n>-r<m>".
void fillBenchmarkDatabase(kit::Connection& connection);

constexpr int projectHoles = 10000;
constexpr int projectInvestigations = 5;

// Fills an empty program database (inside a transaction) with project "hp", its
// investigations "hi0" to "hi4" and the holes "hh0" to "hh9999", identified "BH1" to
// "BH10000" and spread over the investigations in turn, each with a type, a status, a
// depth, a level and coordinates.
void fillHoleProject(kit::Connection& connection);

} // namespace drelk::bench
