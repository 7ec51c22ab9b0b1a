// The reports page's figures computed straight from nuvra.db: plain selects through the
// SQLite C API and plain C++ loops, the least the app's way could cost (bench/reports.mjs).
#pragma once

namespace reports_floor {

// reports <nuvra.db> <runs> [30|90|all]: prints the median ms of a whole computation.
// reports-figures <nuvra.db> [30|90|all]: prints the figures as JSON, to hold against the app's.
int main(int argc, char** argv);

}  // namespace reports_floor
