#pragma once

class QObject;
class QString;
class QTableWidget;

// What the main window's page builders and its handlers share.
namespace formmain {

// The layout's widths of the template values' columns; the value column takes the rest of the list.
constexpr int kNameWidth = 150;
constexpr int kValueWidth = 516;

// "short|long": the status bar shows the long part; the window shows no tool tips.
void SetHint(QObject* object, const QString& hint);
// The template values' name column is as wide as its longest name, and at least as wide as the layout
// makes it; the value column gives up what it takes.
void FitNameColumn(QTableWidget* list);

} // namespace formmain
