#pragma once

class QApplication;

// Labels show their text as written: a name someone typed ("<b>x</b><img src=...>") is never
// read as markup. Once installed on the application, every label still left to guess
// (Qt::AutoText) becomes plain text before it is first shown. A label that carries markup of
// our own says so with setTextFormat(Qt::RichText) and escapes whatever it quotes.
namespace PlainLabels {
void install(QApplication& app);
}
