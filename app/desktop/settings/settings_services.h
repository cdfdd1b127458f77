#pragma once
// What the settings editors use of the program's services: the server client, the sync
// engine, the repository (the holes the template editor draws with), the reference data
// and the database (for the stored reference data). The workspace fills it from the
// services object.

namespace kit {
class Api;
class SyncEngine;
}

namespace drelk {

class AppDatabase;
class ReferenceStore;
class Repository;

struct SettingsServices {
    kit::Api& api;
    kit::SyncEngine& sync;
    Repository& repository;
    ReferenceStore& reference;
    AppDatabase& database;
};

} // namespace drelk
