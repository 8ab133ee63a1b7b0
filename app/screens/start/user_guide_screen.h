#pragma once
#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QToolButton;

// One module of the guide: a card that opens to show its text.
class GuideSection : public QWidget {
    Q_OBJECT
public:
    GuideSection(const QString& title, const QString& text, int icon, QWidget* parent = nullptr);
    QString title() const { return title_; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QWidget* header() const { return header_; }

private:
    QString title_;
    bool expanded_ = false;
    QWidget* header_ = nullptr;
    QLabel* body_ = nullptr;
    QLabel* chevron_ = nullptr;
};

// The page guide of the home shell: one card per module, grouped by category, and a support
// card at the end. Static help; it reads and changes nothing.
class UserGuideScreen : public QWidget {
    Q_OBJECT
public:
    explicit UserGuideScreen(QWidget* parent = nullptr);

    QList<GuideSection*> sections() const { return sections_; }
    QStringList categoryHeadings() const;
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* supportCard() const { return support_; }

private:
    QList<GuideSection*> sections_;
    QScrollArea* scroll_ = nullptr;
    QWidget* support_ = nullptr;
};
