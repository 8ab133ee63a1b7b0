#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "support/app_error.h"
#include "support/json.h"

// Raised when a key holds a value of another type than the one asked for.
class PreferenceTypeError : public AppError {
public:
    using AppError::AppError;
};

// The key-value preferences store: device-local settings, held carts, cloud link state.
// Values keep their types; an absent key reads as nullopt. A change reaches memory only once its
// write succeeded: a failed write throws and leaves memory as the file has it.
class Preferences {
public:
    virtual ~Preferences() = default;

    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    bool containsKey(const QString& key) const;
    QStringList keys() const;

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);
    void clear();
    // Several keys at once ({key: typed value}), in one write: all of them are kept, or on a
    // failed write (thrown) none.
    void setValues(const Json& entries);

    // Every entry with its typed value (for the one-time copy into the store database).
    const Json& all() const { return values_; }

    // The process-wide store; set once at start (tests set their own).
    static Preferences& instance();
    static void setInstance(std::shared_ptr<Preferences> prefs);

protected:
    void load(Json values) { values_ = std::move(values); }
    // Writes these values as the whole store; throws when it cannot.
    virtual void persist(const Json& values) = 0;

private:
    const Json* find(const QString& key) const;
    void put(const QString& key, Json value);
    void replace(Json values);
    Json values_ = Json::object();
};

// Kept in memory only: tests and the fallback when no folder is writable.
class MemoryPreferences : public Preferences {
protected:
    void persist(const Json&) override {}
};

// A JSON file, written whole to a temporary file and renamed over the old one.
class FilePreferences : public Preferences {
public:
    explicit FilePreferences(QString path);
    const QString& path() const { return path_; }

protected:
    void persist(const Json& values) override;

private:
    QString path_;
};
