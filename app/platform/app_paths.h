#pragma once
#include <QString>

// Where the program keeps its files. With a data folder (--data-dir DIR or
// KALVORO_DATA_DIR) everything lies under DIR, so tests never touch a real store.
class AppPaths {
public:
    // Reads --data-dir from the arguments (or the environment) and hands it on to child
    // processes through KALVORO_DATA_DIR; call before anything else.
    static void configure(int argc, char** argv);
    static void setDataDir(const QString& dir);  // empty: the user's own folders
    static QString dataDir();

    static QString storeDir();        // the store database's folder ("KalvoroPOS" in the data home)
    static QString storeFallbackDir();  // used when storeDir() cannot be made ("KalvoroPOS" in the config home)
    static QString documentsDir();    // documents: logs, photos, media, exports
    static QString cashierPhotosDir();  // cashiers' photos ("cashier_images" in the documents)
    static QString logosDir();          // the receipt logo ("receipt_logo" in the documents)
    static QString appSupportDir();   // application support
    static QString tempDir();         // the program's own temporary folder
    static QString runtimeDir();      // lock files and local sockets
    static QString preferencesFile();
};
