#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// The system print spooler: one raw job per document ("POS Receipt", raw data). Calls block;
// the printer service makes them on a worker.
class PrintSpooler {
public:
    virtual ~PrintSpooler() = default;
    // False when the printer cannot be opened (unknown to the spooler). A job that cannot be
    // created, written or finished throws AppError with the spooler's text.
    virtual bool sendRawJob(const QString& printerName, const QByteArray& bytes) = 0;
    virtual QStringList installedPrinters() = 0;

    static PrintSpooler& instance();
    static void setInstance(std::shared_ptr<PrintSpooler> spooler);  // null restores CUPS
};

// CUPS: the server named by CUPS_SERVER or the client configuration.
class CupsPrintSpooler : public PrintSpooler {
public:
    bool sendRawJob(const QString& printerName, const QByteArray& bytes) override;
    QStringList installedPrinters() override;
};
