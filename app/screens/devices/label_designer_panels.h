#pragma once
#include <QColor>
#include <QHash>
#include <QWidget>
#include <functional>

#include "providers/devices/label_designer_rules.h"

class LabelDesignerProvider;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

// A text field of a sidebar panel kept in the page's field cache: once the user has been in
// it, it keeps its text while the model changes under it.
class CachedFields {
public:
    explicit CachedFields(LabelDesignerRules::FieldCache& cache) : cache_(cache) {}
    QLineEdit* make(const QString& key, const QString& label, QWidget* parent, std::function<void(const QString&)> onEdit);
    // Shows the model's text in every field that follows it.
    void show(const QString& key, const QString& modelText);
    QLineEdit* field(const QString& key) const { return fields_.value(key); }
    void forget() { fields_.clear(); }
    // Called from an edit handler: the value just typed was not taken, for this reason. The
    // reason goes to the sink when the user leaves the field or presses Enter, unless a later
    // keystroke gave a value that was taken.
    void refuse(const QString& reason);
    void onRefused(std::function<void(const QString&)> sink) { sink_ = std::move(sink); }

private:
    LabelDesignerRules::FieldCache& cache_;
    QHash<QString, QLineEdit*> fields_;
    QString editing_;
    QHash<QString, QString> refused_;
    std::function<void(const QString&)> sink_;
};

// The "Property" tab: the selected component's content, position, type settings,
// duplicate, remove and nudge.
class LabelPropertiesPanel : public QWidget {
    Q_OBJECT
public:
    // dpi: the label printer's density, which the places and sizes typed must fit at.
    LabelPropertiesPanel(LabelDesignerProvider& designer, LabelDesignerRules::FieldCache& cache,
                         std::function<int()> dpi = {}, QWidget* parent = nullptr);
    void sync();
    QLineEdit* field(const QString& key) const { return fields_.field(key); }
    QComboBox* choice(const QString& name) const;
    QPushButton* button(const QString& text) const;

signals:
    void removed();
    // A typed value was refused (out of the label, or too large), with the reason.
    void refused(const QString& reason);

private:
    void rebuild();
    // The change, unless it puts the component out of bounds it was within (then refused).
    void edit(const std::function<void(LabelComponent&)>& change);
    void setProperty(const char* key, const Json& value);
    QWidget* nudgeButton(const QString& glyph, double dx, double dy);

    LabelDesignerProvider& designer_;
    CachedFields fields_;
    std::function<int()> dpi_;
    QStackedWidget* stack_ = nullptr;
    QWidget* form_ = nullptr;
    QVBoxLayout* formHost_ = nullptr;
    QString shape_;
    QHash<QString, QComboBox*> choices_;
};

// The "Label" tab: the selected template's name, size, direction and a quarter turn.
class LabelTemplatePanel : public QWidget {
    Q_OBJECT
public:
    LabelTemplatePanel(LabelDesignerProvider& designer, LabelDesignerRules::FieldCache& cache, QWidget* parent = nullptr);
    void sync();
    QLineEdit* field(const QString& key) const { return fields_.field(key); }
    QComboBox* direction() const { return direction_; }
    QPushButton* rotateButton() const { return rotate_; }
    QPushButton* swapButton() const { return swap_; }

signals:
    // A typed size was refused, with the reason.
    void refused(const QString& reason);

private:
    LabelDesignerProvider& designer_;
    CachedFields fields_;
    QComboBox* direction_ = nullptr;
    QPushButton* rotate_ = nullptr;
    QPushButton* swap_ = nullptr;
};

// The "Barcode" tab: one card per segment of the weighed and per-piece rules, and their save.
class BarcodeRuleEditor : public QWidget {
    Q_OBJECT
public:
    BarcodeRuleEditor(LabelDesignerProvider& designer, LabelDesignerRules::FieldCache& cache, QWidget* parent = nullptr);
    void sync();
    void setCanSave(bool can);
    QPushButton* saveButton() const { return save_; }
    QTabBar* tabs() const { return tabs_; }
    // Card i of a rule (weighted or per-piece).
    QWidget* card(bool weighted, int index) const;
    int cardCount(bool weighted) const;

private:
    struct RuleList {
        bool weighted = true;
        QWidget* host = nullptr;
        QVBoxLayout* column = nullptr;
        QList<QWidget*> cards;
        QString shape;
    };
    void syncList(RuleList& list);
    QWidget* makeCard(RuleList& list, int index, const BarcodeSegment& s);
    void apply(bool weighted, int index, const BarcodeSegment& s);

    LabelDesignerProvider& designer_;
    CachedFields fields_;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* lists_ = nullptr;
    RuleList weighted_;
    RuleList pcs_;
    QPushButton* save_ = nullptr;
};
