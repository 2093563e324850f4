#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// What the import and cut windows show while the pilot is signed out: a question-mark person, "Sign in first"
// and why the window needs the library.
class SignedOutWindowNotice : public QWidget {
    Q_OBJECT
public:
    explicit SignedOutWindowNotice(QString message, QWidget* parent = nullptr);

    static QString importMessage();
    static QString cutMessage();

    QString message() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();

    QLabel* m_icon = nullptr;
    QLabel* m_message = nullptr;
};
