#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "providers/devices/label_designer_rules.h"

class BarcodeRuleEditor;
class LabelCanvas;
class LabelDesignerProvider;
class LabelPropertiesPanel;
class LabelTemplatePanel;
class PrinterTestProvider;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class RulerStrip;
class ScreenAppBar;

// What the designer page reads besides the designer state.
struct LabelDesignerContext {
    LabelDesignerProvider* designer = nullptr;
    PrinterTestProvider* printer = nullptr;
    std::function<QString()> storeName;
    // Whether the signed-in cashier may save, delete and import templates and save the rules.
    std::function<bool()> canEdit;
};

// The label designer page: the template list, the canvas with rulers, the tools, and the
// right sidebar with the component's properties, the template's settings and the barcode
// rules. Below 900 px wide the rulers and side columns give way to an add button and a
// drawer. Opened as a page of its own from the label printer settings.
class LabelDesignerScreen : public QWidget {
    Q_OBJECT
public:
    // On the process-wide state objects; loads the templates and rules once shown.
    explicit LabelDesignerScreen(QWidget* parent = nullptr);
    LabelDesignerScreen(LabelDesignerContext context, QWidget* parent = nullptr);

    bool isNarrow() const { return narrow_; }
    LabelCanvas* canvas() const { return canvas_; }
    RulerStrip* horizontalRuler() const { return hRuler_; }
    RulerStrip* verticalRuler() const { return vRuler_; }
    LabelPropertiesPanel* properties() const { return properties_; }
    LabelTemplatePanel* templateSettings() const { return templatePanel_; }
    BarcodeRuleEditor* barcodeRules() const { return rules_; }
    QTabWidget* sidebar() const { return sidebar_; }
    QToolButton* addButton() const { return fab_; }
    QWidget* drawer() const { return drawer_; }
    QWidget* toolsColumn() const { return tools_; }
    QListWidget* templateList() const { return list_; }
    QPushButton* importButton() const { return import_; }
    QToolButton* action(const QString& name) const;
    int bodyPage() const;  // 0 loading, 1 template list, 2 designer
    LabelDesignerRules::FieldCache& fieldCache() { return cache_; }

    // The top bar's actions and the list's buttons.
    QCoro::Task<> save();
    QCoro::Task<> testPrint();
    QCoro::Task<> importTemplate();
    void closeTemplate();
    void openPreview();
    void openAddSheet();
    void openDrawer();
    void closeDrawer();
    // The cashier changed.
    void refreshRights();

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void sync();
    void applyLayout();
    void rebuildList();
    void updateRulers();
    void placeOverlays();
    void snack(const QString& text, std::optional<QColor> colour = {});
    QWidget* buildTools();
    QWidget* buildWorkspace();

    LabelDesignerContext ctx_;
    LabelDesignerRules::FieldCache cache_;
    bool narrow_ = false;
    bool initialised_ = false;
    bool canEdit_ = false;
    QPointF mouse_{0, 0};

    ScreenAppBar* bar_ = nullptr;
    QList<QToolButton*> actions_;
    QStackedWidget* body_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* import_ = nullptr;
    QString listShape_;
    QWidget* tools_ = nullptr;
    QWidget* selectedBar_ = nullptr;
    QLabel* selectedText_ = nullptr;
    QWidget* corner_ = nullptr;
    RulerStrip* hRuler_ = nullptr;
    RulerStrip* vRuler_ = nullptr;
    LabelCanvas* canvas_ = nullptr;
    QWidget* sidebarSlot_ = nullptr;
    QTabWidget* sidebar_ = nullptr;
    LabelPropertiesPanel* properties_ = nullptr;
    LabelTemplatePanel* templatePanel_ = nullptr;
    BarcodeRuleEditor* rules_ = nullptr;
    QToolButton* fab_ = nullptr;
    QWidget* scrim_ = nullptr;
    QWidget* drawer_ = nullptr;
    QPointer<QWidget> sheet_;
    QPointer<LabelCanvas> previewCanvas_;
};
