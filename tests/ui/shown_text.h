#pragma once
#include <QAbstractButton>
#include <QKeySequence>
#include <QString>
#include <QWidget>

// What a button shows of its text: Qt drops a lone "&" (a shortcut marker) and shows "&&" as "&".
inline QString shownText(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            out += QLatin1Char('&');
            ++i;
        }
    }
    return out;
}

// The button under `root` that shows `text` as written and takes no shortcut from it, or null.
inline QAbstractButton* buttonShowing(QWidget* root, const QString& text) {
    for (auto* b : root->findChildren<QAbstractButton*>())
        if (shownText(b->text()) == text && QKeySequence::mnemonic(b->text()).isEmpty()) return b;
    return nullptr;
}
