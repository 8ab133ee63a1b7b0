#pragma once
#include <QCoro/QCoroTask>
#include <QTimer>
#include <QWidget>

#include "models/member.h"

class InventoryProvider;
class AppTextField;
class CardListModel;
class QLabel;
class QListView;
class QPushButton;

// The back-office page "members": the member directory with search, paging, the totals and a
// CSV export; the member form, statement and repayment dialog open from it.
class MembersTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchPauseMs = 500;
    explicit MembersTab(InventoryProvider& store, QWidget* parent = nullptr);
    ~MembersTab() override;

    QListView* list() const { return list_; }
    AppTextField* searchField() const { return search_; }
    QLabel* emptyLabel() const { return empty_; }
    QLabel* countLabel() const { return count_; }
    QLabel* creditLabel() const { return credit_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* registerButton() const { return register_; }

    // The actions of the member at that row, as its card offers them.
    QStringList memberActions(int row) const;
    void openForm(const std::optional<Member>& member);
    void openStatement(const Member& member);
    void openRepayment(const Member& member);
    void exportCsv();
    void clearSearch();

private:
    void refresh();
    QCoro::Task<> runExport();

    InventoryProvider& store_;
    AppTextField* search_;
    QPushButton* clear_;
    QWidget* summary_;
    QLabel* count_;
    QLabel* credit_;
    QListView* list_;
    CardListModel* model_;
    QLabel* empty_;
    QPushButton* register_;
    QTimer debounce_;
};
