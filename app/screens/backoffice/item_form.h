#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/item.h"
#include "providers/backoffice/item_form_state.h"
#include "providers/store/item_picker_search.h"

class AppTextFormField;
class InventoryProvider;
class ItemSearchModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
class QToolButton;

// Creates or edits one catalogue item, with its bill of materials for an auto-build item.
// Opened in a dialog that a tap outside does not close; it closes itself after a save.
class ItemForm : public QWidget {
    Q_OBJECT
public:
    // Opens a camera scan sheet over `context` that hands the first code read to onCode.
    using CameraScanner = std::function<void(QWidget* context, std::function<void(const QString&)> onCode)>;
    // Where the scan button's sheet comes from (tests feed pictures); null: the terminal's camera.
    static void setCameraScanner(CameraScanner scanner);
    // 560 tall when the page allows; shorter (the fields scroll) when it does not, as with the
    // on-screen keyboard up.
    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo(QSize(0, 560)); }

    ItemForm(InventoryProvider& store, const std::optional<Item>& item, QWidget* parent = nullptr);

    const ItemFormState& state() const { return state_; }
    AppTextFormField* codeField() const { return code_; }
    AppTextFormField* barcodeField() const { return barcode_; }
    AppTextFormField* nameField() const { return name_; }
    AppTextFormField* costField() const { return cost_; }
    AppTextFormField* priceField() const { return price_; }
    QComboBox* categoryBox() const { return category_; }
    QLabel* categoryError() const { return categoryError_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* scanButton() const { return scan_; }
    QCheckBox* weightedSwitch() const { return weighted_; }
    QCheckBox* serviceSwitch() const { return service_; }
    QCheckBox* posSwitch() const { return pos_; }
    QCheckBox* autoBuildSwitch() const { return autoBuild_; }
    QCheckBox* pointsSwitch() const { return points_; }
    QWidget* componentsSection() const { return components_; }
    QLabel* bomCostLabel() const { return bomLabel_; }
    QPushButton* useCostButton() const { return useCost_; }

    void generateCode();
    void pickImage();
    void useCalculatedCost();
    void openComponentDialog();
    void save();

private:
    void buildBarcodeField();
    void rebuildComponents();
    void refreshCategories();
    void refreshSwitches();
    void refreshSaveButton();
    void showPhoto();
    QCoro::Task<> runSave();
    QCoro::Task<> runPickImage();
    void runScan();

    InventoryProvider& store_;
    ItemFormState state_;
    bool isSaving_ = false;
    bool isGeneratingCode_ = false;

    QPushButton* photo_ = nullptr;
    AppTextFormField* code_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QLabel* generating_ = nullptr;
    QHBoxLayout* codeRow_ = nullptr;
    AppTextFormField* barcode_ = nullptr;
    QPushButton* scan_ = nullptr;
    AppTextFormField* name_ = nullptr;
    AppTextFormField* cost_ = nullptr;
    AppTextFormField* price_ = nullptr;
    AppTextFormField* offer_ = nullptr;
    AppTextFormField* pointsPerUnit_ = nullptr;
    QComboBox* category_ = nullptr;
    QLabel* categoryError_ = nullptr;
    QCheckBox* weighted_ = nullptr;
    QCheckBox* service_ = nullptr;
    QCheckBox* understock_ = nullptr;
    QCheckBox* pos_ = nullptr;
    QCheckBox* autoBuild_ = nullptr;
    QCheckBox* points_ = nullptr;
    QWidget* components_ = nullptr;
    QVBoxLayout* componentRows_ = nullptr;
    QLabel* bomLabel_ = nullptr;
    QPushButton* useCost_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The "Add Recipe Component" dialog: search, pick one item, give its ratio.
class ComponentPickerDialog : public QWidget {
    Q_OBJECT
public:
    // Offers the store's items that `keep` lets through, searched as the user types.
    ComponentPickerDialog(InventoryProvider& store, ItemPickerSearch::Keep keep, QWidget* parent = nullptr);
    ItemSearchModel* model() const { return model_; }
    class QListView* list() const { return list_; }
    AppTextFormField* searchField() const { return search_; }
    AppTextFormField* ratioField() const { return ratio_; }
    QPushButton* addButton() const { return add_; }
    const std::optional<Item>& chosen() const { return chosen_; }
    void choose(int row);

signals:
    void added(const Item& item, const QString& ratioText);

private:
    void showRows();

    std::optional<Item> chosen_;
    ItemSearchModel* model_;
    class QListView* list_;
    QLabel* empty_;
    AppTextFormField* search_;
    AppTextFormField* ratio_;
    QPushButton* add_;
};
