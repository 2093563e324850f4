#pragma once

#include <QColor>
#include <QString>

class QFormLayout;
class QLabel;
class QWidget;
struct Theme;

// The grouped form the Settings tabs share: labels on the left, controls on the right, explanations below.
namespace SettingsForm {

// A form on `tab`, with the window's margins.
QFormLayout* make(QWidget* tab);
// `content` pushed to the right edge of its row.
QWidget* trailing(QWidget* content);
// An explanation below a control: the callout size in the secondary colour, wrapped.
QLabel* explanation(const QString& text, QWidget* parent);
// Marks text for the secondary colour; restyle() paints it.
void secondary(QLabel* label);
// Gives every marked label below `root` the secondary colour of its theme; tabs call it on each palette change.
void restyle(QWidget* root);
// Sets a label's text colour.
void colour(QLabel* label, const QColor& colour);
// The semantic colours of a result: success green and failure red, for the palette.
QColor success(const Theme& theme);
QColor failure(const Theme& theme);

} // namespace SettingsForm
