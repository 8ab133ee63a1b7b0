// The documents of the printer service: receipts, reports, goods receipt notes, pre-order
// tickets, test pages, hardware maps and the power-on slip.
#include <QDebug>

#include "platform/method_channel.h"
#include "providers/devices/printer_test_provider.h"
#include "services/database/database_service.h"
#include "support/clock.h"
#include "support/number_text.h"

namespace {
// A receipt-printer document asked for while another prints is refused, not queued: the
// cashier must know the paper did not come out.
void refuseBusy(PrinterTestProvider& printer, const QString& document) {
    // The message names the document, e.g. "Printer busy: receipt not printed". It always goes to
    // the receipt slot (false), whichever document asked.
    printer._showError(QStringLiteral("Printer busy: %1 not printed").arg(document), false);
}
}  // namespace

// Sends the plain text to the built-in printer over the internal channel as method "printReceipt",
// with limitMs bounding the call. A failure of the channel call reaches the caller, whose catch
// reports it.
QCoro::Task<> PrinterTestProvider::_invokeInternal(QString text, int limitMs) {
    // Arguments are built before the await: GCC 12 rejects QStringLiteral inside co_await.
    QVariantMap args;
    args.insert(QStringLiteral("text"), text);
    const QString method = QStringLiteral("printReceipt");
    co_await _invokeChannel(kInternalChannel, method, args, limitMs);
}

// isPrinting is set before the link attempt, so a second document that arrives while autoConnect
// awaits is refused as busy. When the link fails the flag stays set and the throw leaves clearing
// it to the caller, which _printReceiptDocument does after its catch.
QCoro::Task<bool> PrinterTestProvider::_admitReceiptDocument() {
    if (isPrinting) co_return false;
    isPrinting = true;
    if (!isConnected) {
        const bool linked = co_await autoConnect();
        if (!linked) throw PrintError(QStringLiteral("Printer not connected"));
    }
    notifyListeners();
    co_return true;
}

QCoro::Task<PrinterTestProvider::DocumentOutcome> PrinterTestProvider::_printReceiptDocument(
    std::function<QString()> text, std::function<QByteArray()> escpos, QString debugPrefix, QString failurePrefix,
    std::function<void(const QString&)> onError) {
    // When the flag is already set, nothing is built, sent or reset, and the outcome is busy.
    if (isPrinting) co_return DocumentOutcome::busy;
    // Stays failed unless a branch completes, so a throw in admission, building or sending leaves
    // it failed.
    DocumentOutcome outcome = DocumentOutcome::failed;
    try {
        // Admission cannot return false here, because isPrinting was just seen clear with no await
        // in between. Its only failure is the "Printer not connected" throw, which the catch below
        // handles.
        co_await _admitReceiptDocument();
        // The builders are lambdas so only the form the linked printer needs is made. The built-in
        // printer gets plain text; every other link type gets ESC/POS bytes, so _requireProfile is
        // only reached off the built-in printer.
        if (connectedType == PrinterType::internal) {
            const QString plain = text();
            co_await _invokeInternal(plain, 15000);
            outcome = DocumentOutcome::printed;
        } else {
            const QByteArray bytes = escpos();
            // When _sendBytes returns false it has already reported the failure itself, so
            // sendFailed adds no toast here.
            outcome = (co_await _sendBytes(bytes, false)) ? DocumentOutcome::printed : DocumentOutcome::sendFailed;
        }
    } catch (const std::exception& e) {
        const QString error = errorText(e);
        qDebug().noquote() << debugPrefix << error;
        // Hands the error text to the caller before the toast, for example for the pre-order log.
        if (onError) onError(error);
        _showError(failurePrefix + error, false);
    }
    // Cleared on every path after admission, including the admission throw that left it set.
    isPrinting = false;
    notifyListeners();
    co_return outcome;
}

QString PrinterTestProvider::_buildTextReceipt(const printdocs::ReceiptRequest& request) const {
    // Uses the receipt slot's config and the clock's time at the moment of building, not the time
    // of the request.
    return printdocs::buildTextReceipt(request, config, Clock::instance().now());
}

QCoro::Task<> PrinterTestProvider::printReceipt(printdocs::ReceiptRequest request) {
    // Every argument is a local: GCC 12 mishandles temporaries inside co_await.
    std::function<QString()> text = [this, request] { return _buildTextReceipt(request); };
    std::function<QByteArray()> escpos = [this, request] {
        return printdocs::buildReceipt(request, config, _requireProfile(), Clock::instance().now());
    };
    const QString debugPrefix = QStringLiteral("Print error:");
    const QString failurePrefix = QStringLiteral("Failed to print receipt: ");
    // The busy check comes before any await, so a refused receipt only shows the busy toast and
    // nothing is built or sent.
    if (isPrinting) {
        refuseBusy(*this, QStringLiteral("receipt"));
        co_return;
    }
    co_await _printReceiptDocument(text, escpos, debugPrefix, failurePrefix);
}

QCoro::Task<> PrinterTestProvider::printTableReport(QList<QStringList> rows, QStringList columnHeaders, QString title,
                                                    QList<int> colWidths) {
    // colWidths only reaches the ESC/POS table; the plain-text version is laid out from rows,
    // headers and title alone.
    std::function<QString()> text = [=] { return printdocs::buildTextTableReport(rows, columnHeaders, title); };
    std::function<QByteArray()> escpos = [=, this] {
        return printdocs::buildTableReport(rows, columnHeaders, title, colWidths, printdocs::paperOf(config),
                                           _requireProfile());
    };
    const QString debugPrefix = QStringLiteral("Table report print error:");
    const QString failurePrefix = QStringLiteral("Table report failed: ");
    if (isPrinting) {
        refuseBusy(*this, QStringLiteral("report"));
        co_return;
    }
    co_await _printReceiptDocument(text, escpos, debugPrefix, failurePrefix);
}

QCoro::Task<> PrinterTestProvider::printReport(QStringList lines, QString title) {
    std::function<QString()> text = [=] { return printdocs::buildTextListReport(lines, title); };
    std::function<QByteArray()> escpos = [=, this] {
        return printdocs::buildListReport(lines, title, printdocs::paperOf(config), _requireProfile());
    };
    const QString debugPrefix = QStringLiteral("Report print error:");
    const QString failurePrefix = QStringLiteral("Report print failed: ");
    if (isPrinting) {
        refuseBusy(*this, QStringLiteral("report"));
        co_return;
    }
    co_await _printReceiptDocument(text, escpos, debugPrefix, failurePrefix);
}

QCoro::Task<> PrinterTestProvider::printGoodsReceiptNote(std::optional<QString> receivedBy, Json items,
                                                         printdocs::MoneyFormatter moneyFormatter, QString storeName,
                                                         QString supplierName, double totalCost,
                                                         std::optional<DateTime> dateTime) {
    printdocs::GrnRequest request;
    request.receivedBy = receivedBy;
    request.items = items;
    // An empty formatter falls back to two decimals, e.g. 1234.5 prints as "1234.50".
    request.moneyFormatter = moneyFormatter ? moneyFormatter : [](double v) { return toFixed(v, 2); };
    request.storeName = storeName;
    request.supplierName = supplierName;
    request.totalCost = totalCost;
    // Without a date, the note carries the time of this call, taken before admission.
    request.date = dateTime.value_or(Clock::instance().now());
    std::function<QString()> text = [request] { return printdocs::buildTextGrn(request); };
    std::function<QByteArray()> escpos = [request, this] {
        return printdocs::buildGrn(request, printdocs::paperOf(config), _requireProfile());
    };
    const QString debugPrefix = QStringLiteral("GRN print error:");
    const QString failurePrefix = QStringLiteral("Failed to print GRN: ");
    if (isPrinting) {
        refuseBusy(*this, QStringLiteral("goods receipt note"));
        co_return;
    }
    co_await _printReceiptDocument(text, escpos, debugPrefix, failurePrefix);
}

QCoro::Task<> PrinterTestProvider::printPreOrderTicket(std::optional<QString> cashierName, PreOrder order,
                                                       QString storeName) {
    // Shared so that the onError lambda, copied into _printReceiptDocument, writes where the
    // switch below reads it.
    auto failure = std::make_shared<QString>();
    std::function<QString()> text = [=] { return printdocs::buildTextPreOrderTicket(cashierName, order, storeName); };
    std::function<QByteArray()> escpos = [=, this] {
        // The ticket loads the default profile itself.
        const CapabilityProfile ticketProfile = CapabilityProfile::load(QStringLiteral("default"));
        return printdocs::buildPreOrderTicket(cashierName, order, storeName, config, ticketProfile);
    };
    std::function<void(const QString&)> onError = [failure](const QString& error) { *failure = error; };
    const QString debugPrefix = QStringLiteral("Pre-order printing error:");
    const QString failurePrefix = QStringLiteral("Printing failed: ");
    if (isPrinting) {
        refuseBusy(*this, QStringLiteral("ticket"));
        co_return;
    }
    const DocumentOutcome outcome = co_await _printReceiptDocument(text, escpos, debugPrefix, failurePrefix, onError);
    // Each outcome logs at most once. Printed logs the order barcode, sendFailed logs
    // lastSendError_, failed logs the error captured by onError, and busy logs nothing.
    switch (outcome) {
    case DocumentOutcome::printed:
        _logEvent(QStringLiteral("PreOrder Print"), QStringLiteral("Success: ") + order.orderBarcode);
        break;
    case DocumentOutcome::sendFailed: _logEvent(QStringLiteral("PreOrder Print Error"), lastSendError_); break;
    case DocumentOutcome::failed: _logEvent(QStringLiteral("PreOrder Print Error"), *failure); break;
    case DocumentOutcome::busy: break;
    }
}

QCoro::Task<> PrinterTestProvider::printSampleReceipt() {
    printdocs::ReceiptRequest r;
    // Line totals are qty times price (2 × 50 = 100 and 1 × 150 = 150), and the receipt total 250
    // is their sum.
    r.items = Json::array({Json{{"name", "Sample Item 1"}, {"qty", 2.0}, {"price", 50.0}, {"total", 100.0}},
                           Json{{"name", "Sample Item 2"}, {"qty", 1.0}, {"price", 150.0}, {"total", 150.0}}});
    r.paymentMode = QStringLiteral("Cash");
    r.storeName = QStringLiteral("TEST STORE");
    r.total = 250;
    // Goes through printReceipt, so a busy printer refuses the sample with the usual toast.
    co_await printReceipt(r);
}

QCoro::Task<> PrinterTestProvider::_printStartupSmallSlip() {
    // Skipped without a word when busy or not linked: this slip never links the printer itself.
    if (isPrinting || !isConnected) co_return;
    isPrinting = true;
    try {
        if (connectedType == PrinterType::internal) {
            const QString slip = QStringLiteral("PRINTER ONLINE\n\n");
            co_await _invokeInternal(slip, timing_.startupSlipLimitMs);
        } else {
            const QByteArray slip = printdocs::buildStartupSlip(printdocs::paperOf(config), _requireProfile());
            // The send result is not checked; a failed send has already been reported inside
            // _sendBytes.
            co_await _sendBytes(slip, false);
        }
    } catch (const std::exception& e) {
        // A failure here is only logged, with no toast.
        qDebug().noquote() << "Startup print error:" << errorText(e);
    }
    isPrinting = false;
    notifyListeners();
}

// ---- Test page and hardware map ----

QString PrinterTestProvider::_labelProgram(const PrinterConfig& c, const printdocs::FixedLabelLayout& layout) {
    const auto& hooks = _labelBuilders();
    // Throws when no builder has been set through setLabelProgramBuilders. Callers run this inside
    // their try, so the message becomes their failure toast.
    if (!hooks.buildFixed) throw PrintError(QStringLiteral("Label program builders are not available"));
    return hooks.buildFixed(c, layout);
}

QCoro::Task<bool> PrinterTestProvider::_admitSlotDocument(bool isLabel) {
    // Works on the requested slot's own busy flag, so a label test can run while a receipt prints,
    // and the other way round.
    bool& busy = isLabel ? isLabelPrinting : isPrinting;
    if (busy) co_return false;
    busy = true;
    if (!(isLabel ? isLabelConnected : isConnected)) {
        const bool linked = isLabel ? co_await autoConnectLabelPrinter() : co_await autoConnect();
        // Unlike receipt admission this does not throw. A failed link clears the flag and returns
        // false with no toast here.
        if (!linked) {
            busy = false;
            notifyListeners();
            co_return false;
        }
    }
    notifyListeners();
    co_return true;
}

QCoro::Task<bool> PrinterTestProvider::testPrint(QString storeName, bool isLabel) {
    if (!co_await _admitSlotDocument(isLabel)) co_return false;
    bool ok = false;
    // A copy, so a configuration edit while the send awaits does not change what this page uses.
    const PrinterConfig c = slotConfig(isLabel);
    try {
        const std::optional<PrinterType> type = isLabel ? connectedLabelType : connectedType;
        if (type == PrinterType::internal) {
            const QString page = QStringLiteral("PRINTER TEST\nStatus: ONLINE\n\n");
            co_await _invokeInternal(page, 10000);
            ok = true;
        } else if (c.protocol == PrinterProtocol::tspl || c.protocol == PrinterProtocol::zpl) {
            std::optional<Json> row;
            if (c.selectedLabelTemplateId) {
                bool isNumber = false;
                // The id is trimmed before parsing, so " 12 " reads as 12. Anything that is not a
                // number throws and fails the test page.
                const qint64 id = c.selectedLabelTemplateId->trimmed().toLongLong(&isNumber);
                if (!isNumber) throw PrintError(QStringLiteral("Invalid template id: ") + *c.selectedLabelTemplateId);
                row = DatabaseService::instance().getLabelTemplate(id);
            }
            QString program;
            // With no id selected, or no stored row under the id, the fixed layout is used.
            if (!row) {
                printdocs::FixedLabelLayout layout;
                layout.barcode = QStringLiteral("6901720002203");
                layout.footerName = QStringLiteral("TESSAVON ZOVUVID");
                layout.productCode = QStringLiteral("590172");
                layout.productName = QStringLiteral("TEST PRODUCT");
                layout.storeName = storeName;
                // The sample numbers agree: 0.22 kg at 1000 per unit gives 220. moneyDP 0 and
                // weightDP 3 show them as "220" and "0.220".
                layout.totalPrice = 220;
                layout.unitPrice = 1000;
                layout.weight = 0.22;
                layout.unit = QStringLiteral("kg");
                layout.moneyDP = 0;
                layout.weightDP = 3;
                layout.verticalOffsetMm = c.verticalOffset;
                program = _labelProgram(c, layout);
            } else {
                const auto& hooks = _labelBuilders();
                if (!hooks.buildFromTemplate) throw PrintError(QStringLiteral("Label program builders are not available"));
                const Json design = parseJson(jsonText(*row, "design"));
                const DateTime now = Clock::instance().now();
                Json data = Json::object();
                data["storeName"] = str(storeName);
                data["productName"] = "TEST PRODUCT";
                data["weight"] = "0.220";
                data["unitPrice"] = "1000";
                data["totalPrice"] = "220";
                data["productCode"] = "590172";
                data["barcode"] = "6901720002203";
                data["unit"] = "kg";
                data["footerName"] = "TESSAVON ZOVUVID";
                // saleDate and saleTime both receive the full ISO timestamp. shelfDate is 172800
                // s, two days, later.
                data["saleDate"] = str(now.toIso());
                data["saleTime"] = str(now.toIso());
                data["shelfDate"] = str(now.addSecs(172800).toIso());
                program = hooks.buildFromTemplate(c, design, data, c.verticalOffset);
            }
            const QByteArray bytes = program.toUtf8();
            ok = co_await _sendBytes(bytes, isLabel);
        } else {
            // Every other protocol gets an ESC/POS test page sized to the slot's paper.
            const QByteArray bytes = printdocs::buildTestPage(storeName, isLabel, printdocs::paperOf(c), _requireProfile(),
                                                              Clock::instance().now());
            ok = co_await _sendBytes(bytes, isLabel);
        }
    } catch (const std::exception& e) {
        _showError(QStringLiteral("Test print failed: ") + errorText(e), isLabel);
        ok = false;
    }
    (isLabel ? isLabelPrinting : isPrinting) = false;
    notifyListeners();
    co_return ok;
}

QCoro::Task<> PrinterTestProvider::printHardwareMap(bool isLabel) {
    if (!co_await _admitSlotDocument(isLabel)) co_return;
    const PrinterConfig c = slotConfig(isLabel);
    try {
        const QString text = printdocs::hardwareMapText(c, isLabel, Clock::instance().now());
        const std::optional<PrinterType> type = isLabel ? connectedLabelType : connectedType;
        if (type == PrinterType::internal) {
            co_await _invokeInternal(text, 10000);
        } else if (c.protocol == PrinterProtocol::tspl || c.protocol == PrinterProtocol::zpl) {
            QString digits;
            for (const QChar ch : c.address) {
                if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) digits += ch;
            }
            printdocs::FixedLabelLayout layout;
            layout.barcode = digits;  // empty: no barcode
            const auto name = isLabel ? connectedLabelPrinterName : connectedPrinterName;
            // Falls back to "ACTIVE" when the slot has no linked printer name.
            layout.footerName = name.value_or(QStringLiteral("ACTIVE"));
            layout.productCode = QStringLiteral("VER1");
            layout.productName = valueName(c.type).toUpper();
            layout.storeName = QStringLiteral("HARDWARE MAP");
            const QByteArray bytes = _labelProgram(c, layout).toUtf8();
            // The send result is not checked; this document returns nothing to its caller.
            co_await _sendBytes(bytes, isLabel);
        } else {
            const QByteArray bytes = printdocs::buildHardwareMap(text, printdocs::paperOf(c), _requireProfile());
            co_await _sendBytes(bytes, isLabel);
        }
    } catch (const std::exception& e) {
        _showError(QStringLiteral("Hardware map print failed: ") + errorText(e), isLabel);
    }
    (isLabel ? isLabelPrinting : isPrinting) = false;
    notifyListeners();
}
