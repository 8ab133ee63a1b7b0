#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "services/devices/printer_documents.h"
#include "support/date_time.h"

// One line of a goods receipt note.
struct GoodsReceiptLine {
    QString name;
    double qty = 0;
    double cost = 0;
    bool operator==(const GoodsReceiptLine&) const = default;
};

// The printouts of the back-office pages on the receipt printer. The printer service reports
// its own failures (a toast and a hardware-log row), so the calls return nothing.
class BackOfficePrinting {
public:
    virtual ~BackOfficePrinting() = default;

    // A list of lines; a line "---" prints as a rule.
    virtual void printReport(const QStringList& lines, const QString& title) = 0;
    // A sale's receipt printed again.
    virtual void printReceipt(const printdocs::ReceiptRequest& request) = 0;
    virtual bool isReceiptConnected() const = 0;

    virtual void printTableReport(const std::vector<QStringList>& rows, const QStringList& headers,
                                  const QString& title, const std::vector<int>& colWidths) = 0;
    virtual void printGoodsReceiptNote(const std::optional<QString>& receiverName,
                                       const std::vector<GoodsReceiptLine>& lines,
                                       std::function<QString(double)> formatMoney, const QString& storeName,
                                       const QString& supplierName, double totalCost,
                                       const std::optional<DateTime>& dateTime = std::nullopt) = 0;

    static BackOfficePrinting& instance();
    static void setInstance(std::shared_ptr<BackOfficePrinting> printing);  // null: the default
};

// Used until the printer service is wired in: each call is reported as a printer error.
class UnconnectedBackOfficePrinting : public BackOfficePrinting {
public:
    void printReport(const QStringList&, const QString&) override;
    void printReceipt(const printdocs::ReceiptRequest&) override;
    bool isReceiptConnected() const override { return false; }
    void printTableReport(const std::vector<QStringList>&, const QStringList&, const QString& title,
                          const std::vector<int>&) override;
    void printGoodsReceiptNote(const std::optional<QString>&, const std::vector<GoodsReceiptLine>&,
                               std::function<QString(double)>, const QString&, const QString&, double,
                               const std::optional<DateTime>&) override;
    // Where the failure goes: the printer error toast of the shell, set by the root.
    static inline std::function<void(const QString&)> reportError;
};

class PrinterTestProvider;

// The printer service's receipt printer; the pages do not wait for it.
class PrinterServiceBackOfficePrinting : public BackOfficePrinting {
public:
    explicit PrinterServiceBackOfficePrinting(PrinterTestProvider& printer) : printer_(printer) {}
    void printReport(const QStringList& lines, const QString& title) override;
    void printReceipt(const printdocs::ReceiptRequest& request) override;
    bool isReceiptConnected() const override;
    void printTableReport(const std::vector<QStringList>& rows, const QStringList& headers, const QString& title,
                          const std::vector<int>& colWidths) override;
    void printGoodsReceiptNote(const std::optional<QString>& receiverName, const std::vector<GoodsReceiptLine>& lines,
                               std::function<QString(double)> formatMoney, const QString& storeName,
                               const QString& supplierName, double totalCost,
                               const std::optional<DateTime>& dateTime) override;

private:
    PrinterTestProvider& printer_;
};

// Records each call, for tests.
class RecordingBackOfficePrinting : public BackOfficePrinting {
public:
    struct Table {
        std::vector<QStringList> rows;
        QStringList headers;
        QString title;
        std::vector<int> colWidths;
    };
    struct Note {
        std::optional<QString> receiverName;
        std::vector<GoodsReceiptLine> lines;
        QStringList formattedCosts;  // the formatter applied to each line's cost
        QString storeName;
        QString supplierName;
        double totalCost = 0;
        std::optional<DateTime> dateTime;
    };
    struct Report {
        QStringList lines;
        QString title;
    };
    void printReport(const QStringList& lines, const QString& title) override { reports.push_back({lines, title}); }
    void printReceipt(const printdocs::ReceiptRequest& request) override { receipts.push_back(request); }
    bool isReceiptConnected() const override { return connected; }
    void printTableReport(const std::vector<QStringList>& rows, const QStringList& headers, const QString& title,
                          const std::vector<int>& colWidths) override {
        tables.push_back({rows, headers, title, colWidths});
    }
    void printGoodsReceiptNote(const std::optional<QString>& receiverName, const std::vector<GoodsReceiptLine>& lines,
                               std::function<QString(double)> formatMoney, const QString& storeName,
                               const QString& supplierName, double totalCost,
                               const std::optional<DateTime>& dateTime) override {
        Note note{receiverName, lines, {}, storeName, supplierName, totalCost, dateTime};
        for (const auto& line : lines) note.formattedCosts << formatMoney(line.cost);
        notes.push_back(note);
    }
    std::vector<Table> tables;
    std::vector<Note> notes;
    std::vector<Report> reports;
    std::vector<printdocs::ReceiptRequest> receipts;
    bool connected = true;
};
