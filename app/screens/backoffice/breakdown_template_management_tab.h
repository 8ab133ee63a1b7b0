/*
 * Declares the list model, the list view and the page for breakdown templates. TemplateListModel
 * keeps a filtered copy of the store's templates and a set of expanded template ids. TemplateList
 * owns that model and turns clicks into edit and delete signals or expand toggles.
 * BreakdownTemplateManagementTab wires the list, a search field and the editor split together and
 * exposes them through accessors.
 */
#pragma once
#include <QAbstractListModel>
#include <QListView>
#include <QSet>
#include <QWidget>
#include <optional>

#include "models/breakdown_template.h"

class AppTextField;
class InventoryProvider;
class ListEditorSplit;
class QLabel;

// The templates whose name or input item's name holds the search text, ignoring case.
class TemplateListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TemplateListModel(InventoryProvider& store, QObject* parent = nullptr);
    void setQuery(const QString& query);
    void reload();
    // There is no bounds check; row must be below rowCount().
    const BreakdownTemplate& templateAt(int row) const { return shown_[row]; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool isExpanded(int row) const;
    void toggle(int row);

private:
    InventoryProvider& store_;
    QString query_;
    QList<BreakdownTemplate> shown_;
    // Holds template ids rather than rows, so expansion survives queries and reloads.
    QSet<qint64> expanded_;
};

class TemplateList : public QListView {
    Q_OBJECT
public:
    explicit TemplateList(InventoryProvider& store, QWidget* parent = nullptr);
    TemplateListModel* templateModel() const { return model_; }
    // Both give a row's button areas in viewport coordinates, shared by painting and click
    // handling.
    QRect editRect(int row) const;
    QRect deleteRect(int row) const;

signals:
    void editRequested(const BreakdownTemplate& t);
    void deleteRequested(const BreakdownTemplate& t);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TemplateListModel* model_;
};

// The "Templates" page: the template list with its editor beside it on a wide window.
class BreakdownTemplateManagementTab : public QWidget {
    Q_OBJECT
public:
    explicit BreakdownTemplateManagementTab(InventoryProvider& store, QWidget* parent = nullptr);

    AppTextField* searchField() const { return search_; }
    TemplateList* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    ListEditorSplit* split() const { return split_; }
    const std::optional<BreakdownTemplate>& editingTemplate() const { return editing_; }

    void edit(const BreakdownTemplate& t);
    void confirmDelete(const BreakdownTemplate& t);
    void showTemplateDialog(const std::optional<BreakdownTemplate>& t);

private:
    void onProviderChanged();
    void setEditing(std::optional<BreakdownTemplate> t);

    InventoryProvider& store_;
    // The template shown in the side editor; when empty, the form there is built with no template.
    std::optional<BreakdownTemplate> editing_;
    AppTextField* search_;
    TemplateList* list_;
    QLabel* empty_;
    ListEditorSplit* split_;
};
