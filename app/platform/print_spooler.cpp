/*
 * Holds the process-wide spooler behind a mutex, starting as CUPS, and sends each document as one
 * raw CUPS job. The job goes through these steps: look up the printer, create the job, stream the
 * bytes as its only document, and finish it.
 */
#include "platform/print_spooler.h"

#include <cups/cups.h>

#include <mutex>

#include "support/app_error.h"

namespace {
std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<PrintSpooler>& current() {
    static std::shared_ptr<PrintSpooler> spooler = std::make_shared<CupsPrintSpooler>();
    return spooler;
}
QString cupsError() { return QString::fromUtf8(cupsLastErrorString()); }
}  // namespace

PrintSpooler& PrintSpooler::instance() {
    std::lock_guard lock(instanceMutex());
    return *current();
}

void PrintSpooler::setInstance(std::shared_ptr<PrintSpooler> spooler) {
    std::lock_guard lock(instanceMutex());
    current() = spooler ? std::move(spooler) : std::make_shared<CupsPrintSpooler>();
}

bool CupsPrintSpooler::sendRawJob(const QString& printerName, const QByteArray& bytes) {
    const QByteArray name = printerName.toUtf8();
    // Looked up only to tell an unknown printer (false) from a failed job (thrown); the
    // destination itself is not used further.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest) return false;
    cupsFreeDests(1, dest);

    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), "POS Receipt", 0, nullptr);
    // cupsCreateJob returns 0 when the job cannot be made.
    if (job <= 0) throw AppError(QStringLiteral("Print job could not be created: ") + cupsError());
    // The final 1 marks this as the job's last document, so finishing it completes the job.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, "POS Receipt", CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        // The error text is read before cancelling, since the cancel call sets its own last error.
        const QString error = cupsError();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        throw AppError(QStringLiteral("Print job could not be started: ") + error);
    }
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), size_t(bytes.size())) != HTTP_STATUS_CONTINUE) {
        const QString error = cupsError();
        // The open document request is closed before the job is cancelled.
        cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        throw AppError(QStringLiteral("Print job could not be written: ") + error);
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) != IPP_STATUS_OK) {
        throw AppError(QStringLiteral("Print job could not be finished: ") + cupsError());
    }
    return true;
}

QStringList CupsPrintSpooler::installedPrinters() {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList names;
    for (int i = 0; i < count; ++i) names.append(QString::fromUtf8(dests[i].name));
    cupsFreeDests(count, dests);
    return names;
}
