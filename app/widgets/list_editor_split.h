#pragma once
#include <QWidget>
#include <functional>

class QPushButton;

// A list with its editor: above 900 px of width the list takes four tenths and the editor
// is embedded in the other six; otherwise the list alone with a floating button that opens
// the editor in a dialog. Decided again at every resize.
class ListEditorSplit : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBreakpoint = 900;

    // `makeEmbedded` builds the embedded editor (called again by rebuildEditor); the button
    // runs `openDialog`.
    ListEditorSplit(QWidget* list, std::function<QWidget*(QWidget*)> makeEmbedded, const QString& buttonText,
                    std::function<void()> openDialog, QWidget* parent = nullptr);

    bool isWide() const { return wide_; }
    QWidget* editor() const { return editor_; }
    QPushButton* floatingButton() const { return button_; }
    // Drops the embedded editor and builds a new one (another template chosen, or none).
    void rebuildEditor();

signals:
    void layoutChanged(bool wide);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QWidget* list_;
    QWidget* divider_;
    QWidget* editor_ = nullptr;
    QPushButton* button_;
    std::function<QWidget*(QWidget*)> makeEmbedded_;
    bool wide_ = false;
};
