#pragma once
// What closing the desktop window does before the program ends: the open grids commit
// their rows, the holes being edited are released, one sync run sends what it can, and
// the claims of the released holes whose changes all reached the server are given back
// to the server, waiting at most `wait`. Claims left (offline, changes still pending)
// expire on the server.

#include <QCoroTask>
#include <chrono>

namespace kit {
class SyncEngine;
}

namespace drelk {

class ClaimKeeper;
class GridHandles;

QCoro::Task<> closeDownWindow(GridHandles& grids, kit::SyncEngine& sync, ClaimKeeper& claims,
    std::chrono::milliseconds wait);

} // namespace drelk
