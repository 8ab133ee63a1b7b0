/*
 * Declares the tab that lists breakdowns and value additions together, rebuilt from the store when
 * it changes or when the tab is shown after a hidden change.
 */
#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>

#include "providers/backoffice/conversions_report.h"

class InventoryProvider;
class ProductionCardList;
class ProductionPeriodBar;
class QLabel;
class QPushButton;
struct ProductionCard;

// Breakdowns and value additions of the period in one list, with reversal and CSV export.
class ConversionsReportingTab : public QWidget {
    Q_OBJECT
public:
    explicit ConversionsReportingTab(InventoryProvider& store, QWidget* parent = nullptr);

    ProductionCardList* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* modeChip(ConversionsReport::Mode mode) const;
    ProductionPeriodBar* periodBar() const { return period_; }
    const QList<ConversionsReport::Event>& events() const { return events_; }
    ConversionsReport::Mode mode() const { return mode_; }

    void setMode(ConversionsReport::Mode mode);
    void confirmUnbuild(const Conversion& conversion);
    void confirmUnbuildValueAddition(const ValueAddition& valueAddition);
    void exportCSV();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    ProductionCard cardAt(int row) const;
    // Takes the records by value so the coroutine owns copies across its awaits.
    QCoro::Task<> runReverse(bool isBreakdown, Conversion conversion, ValueAddition valueAddition);

    InventoryProvider& store_;
    ProductionNames names_;
    // Starts with every event listed.
    ConversionsReport::Mode mode_ = ConversionsReport::Mode::all;
    // Rows of the card list index into this list, replaced on each rebuild().
    QList<ConversionsReport::Event> events_;
    ProductionPeriodBar* period_;
    QPushButton* export_;
    // Ordered by Mode's integer value; modeChip indexes it directly.
    QList<QPushButton*> chips_;
    ProductionCardList* list_;
    QLabel* empty_;
    bool stale_ = false;  // the store changed while the page was hidden
};
