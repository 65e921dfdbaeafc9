#pragma once

class DeviceFileStore;
class ModelContext;
class UserDefaults;

// What the import and export functions work with, on the GUI thread: the store context they
// insert into and save, this machine's bookmark store, and the user defaults that hold the
// formats enabled for imports.
struct CatalogAccess {
    ModelContext* context = nullptr;
    DeviceFileStore* deviceFiles = nullptr;
    UserDefaults* defaults = nullptr;
};
