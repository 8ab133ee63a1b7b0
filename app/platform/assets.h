#pragma once
#include <QString>

// Files delivered with the program (pictures, sounds), named by their asset key
// ("assets/background.jpg"): looked up beside the program, else in the source tree.
class Assets {
public:
    static QString path(const QString& key);
};
