#pragma once
#include <QString>

// Files delivered with the program (pictures, sounds), named by their asset key
// ("assets/background.jpg"): beside the program (the build copies them there), else
// where `cmake --install` puts them (share/kalvoro_pos/ next to bin/). A missing file
// gives its path beside the program.
class Assets {
public:
    static QString path(const QString& key);
};
