#pragma once

#include <QWidget>
#include <functional>

class QDialog;
class QPushButton;

// The "Done" bar at the bottom of a sheet: a flexible space then the button "Done", which calls the sheet's
// dismiss action, as do Escape anywhere in the sheet and Return or Enter on the focused "Done".
class SheetDismissToolbar : public QWidget {
    Q_OBJECT
public:
    SheetDismissToolbar(std::function<void()> dismiss, QWidget* parent = nullptr);

    // Lays out a sheet as `content` above the bar; "Done" and Escape accept the sheet.
    static SheetDismissToolbar* install(QDialog* sheet, QWidget* content);

    QPushButton* doneButton() const { return m_done; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_dismiss;
    QPushButton* m_done = nullptr;
};
