#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "models/barcode_rule.h"
#include "services/devices/label_template.h"

// The platform's file dialogs of the label designer. No picker set means the platform has
// none: export goes to the share sheet and import has nothing to open.
class LabelFilePicker {
public:
    virtual ~LabelFilePicker() = default;
    // A path to write to, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName, QString extension) = 0;
    // One file of any type, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> openFile() = 0;
};

// Answers set paths, for tests.
class FakeLabelFilePicker : public LabelFilePicker {
public:
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName, QString extension) override {
        saveCalls.append({title, suggestedName, extension});
        auto out = saveAnswer;
        co_return out;
    }
    QCoro::Task<std::optional<QString>> openFile() override {
        ++openCalls;
        auto out = openAnswer;
        co_return out;
    }
    std::optional<QString> saveAnswer;
    std::optional<QString> openAnswer;
    QList<QStringList> saveCalls;
    int openCalls = 0;
};

// The label designer's state: the stored templates, the template on the canvas and its
// selected component, every edit of it, storing, export and import, and the two barcode rules
// of item labels. The selected template is edited in place; nothing is stored before
// saveTemplate. Every change is followed by `changed`. Lives on the UI thread.
class LabelDesignerProvider : public QObject {
    Q_OBJECT
public:
    // Loads the rules, then the templates; load failures stay in the debug output.
    explicit LabelDesignerProvider(QObject* parent = nullptr);
    // For tests: nothing loaded.
    LabelDesignerProvider(bool load, QObject* parent);
    // The process-wide state object; the root makes it at start-up.
    static LabelDesignerProvider& instance();

    void setFilePicker(std::shared_ptr<LabelFilePicker> picker) { picker_ = std::move(picker); }
    LabelFilePicker* filePicker() const { return picker_.get(); }
    // Where an export goes when there is no save dialog answer (the system's temporary folder).
    void setTemporaryFolder(QString folder) { tempFolder_ = std::move(folder); }

    // ---- State ----
    const QList<LabelTemplate>& templates() const { return templates_; }
    const std::optional<LabelTemplate>& selectedTemplate() const { return selectedTemplate_; }
    const std::optional<LabelComponent>& selectedComponent() const { return selectedComponent_; }
    bool isLoading() const { return isLoading_; }
    const BarcodeRule& weightedBarcodeRule() const { return weightedRule_; }
    const BarcodeRule& pcsBarcodeRule() const { return pcsRule_; }
    // The names the till reads the rules by.
    const BarcodeRule& weightedRule() const { return weightedRule_; }
    const BarcodeRule& pcsRule() const { return pcsRule_; }

    // ---- Loading ----
    // Templates, then rules; failures of the templates are thrown.
    void init();
    void loadTemplates();
    void loadBarcodeRules();

    // ---- Templates and edits ----
    void createNewTemplate();
    void selectTemplate(std::optional<LabelTemplate> tpl);
    struct TemplateSettings {
        std::optional<QString> name;
        std::optional<double> widthMm;
        std::optional<double> heightMm;
        std::optional<int> direction;
    };
    void updateTemplateSettings(const TemplateSettings& settings);
    void addComponent(LabelComponentType type);
    void addNamedComponent(const QString& key);
    void selectComponent(std::optional<LabelComponent> component);
    void updateComponent(const LabelComponent& component);
    void moveComponent(const QString& id, double dx, double dy);
    void removeComponent(const QString& id);
    void duplicateComponent(const LabelComponent& component);
    void rotateAllComponents();

    // ---- Storing ----
    // Inserts a template without an id, updates one with an id; a call while one runs is
    // ignored. Failures are thrown after isLoading is cleared.
    void saveTemplate();
    void deleteTemplate(qint64 id);
    QCoro::Task<> exportTemplate();
    // The file's template becomes the selected one unless it does not read or does not fit a
    // label printer of that density (LabelDesignerRules::templateError): then it throws.
    QCoro::Task<> importTemplate(int dpi = 203);

    // ---- Barcode rules ----
    void saveBarcodeRules();
    void updateWeightedRuleSegment(int index, const BarcodeSegment& segment);
    void updatePcsRuleSegment(int index, const BarcodeSegment& segment);

    static QList<LabelComponent> _getDefaultDesignComponents();
    static Json _getDefaultProperties(LabelComponentType type);
    // The preset of a quick-add key with a new id, or none for an unknown key.
    static std::optional<LabelComponent> preset(const QString& key);

    static constexpr const char* kWeightedRuleKey = "weighted_barcode_rule";
    static constexpr const char* kPcsRuleKey = "pcs_barcode_rule";

signals:
    void changed();

private:
    void notify() { emit changed(); }
    static QString newId();
    void setLoading(bool loading);
    void updateRuleSegment(BarcodeRule& rule, int index, const BarcodeSegment& segment);
    void loadRule(const char* key, BarcodeRule& rule);

    QList<LabelTemplate> templates_;
    std::optional<LabelTemplate> selectedTemplate_;
    std::optional<LabelComponent> selectedComponent_;
    bool isLoading_ = false;
    bool saving_ = false;
    BarcodeRule weightedRule_ = BarcodeRule::defaultWeighted();
    BarcodeRule pcsRule_ = BarcodeRule::defaultPcs();
    std::shared_ptr<LabelFilePicker> picker_;
    QString tempFolder_;
};
