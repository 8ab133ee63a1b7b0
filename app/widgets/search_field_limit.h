#pragma once
#include <QString>
#include <optional>

class QLabel;
class QWidget;
class TextFieldBase;

// Search fields take at most kMaxSearchTextLength characters, however the text arrives
// (typed, pasted or from the on-screen keys): longer text would only be cut before the search.
void limitSearchField(TextFieldBase* field);

// The red line under a search field that says why the last search failed; hidden otherwise.
QLabel* makeSearchErrorLabel(QWidget* parent);
void showSearchError(QLabel* label, const std::optional<QString>& error);
