#include "kit/SheetDismissToolbar.h"

#include "kit/FocusRing.h"
#include "kit/Theme.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Escape belongs to a drop-down or menu that is open over the sheet: it closes that, and the sheet with the choices
// made in it stays. Qt's combo box popup takes the key without claiming it first, so the sheet's shortcut would
// fire too; this claims it for any popup before the shortcut is looked up.
class PopupsKeepEscape : public QObject {
public:
    static void install()
    {
        static PopupsKeepEscape* filter = nullptr;
        if (filter)
            return;
        filter = new PopupsKeepEscape(qApp);
        qApp->installEventFilter(filter);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (!widget || widget->window()->windowType() != Qt::Popup || !key->matches(QKeySequence::Cancel))
            return false;
        key->accept();
        return true;
    }

private:
    using QObject::QObject;
};

} // namespace

SheetDismissToolbar::SheetDismissToolbar(std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_dismiss(std::move(dismiss))
{
    setObjectName(QStringLiteral("sheetDismissToolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->addStretch();
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setObjectName(QStringLiteral("sheetDone"));
    m_done->setAutoDefault(false);
    m_done->setMinimumHeight(30); // the large control size
    m_done->setMinimumWidth(72);
    row->addWidget(m_done);
    connect(m_done, &QPushButton::clicked, this, [this] { m_dismiss(); });
    // Focused, it takes Return and Enter as any focused button does: in a sheet they would go to the sheet's
    // default button (or to none) instead.
    FocusRing::takesReturn(m_done);
    // The cancel key works anywhere in the sheet's window, not only on the button.
    PopupsKeepEscape::install();
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { m_dismiss(); });
}

SheetDismissToolbar* SheetDismissToolbar::install(QDialog* sheet, QWidget* content)
{
    auto* bar = new SheetDismissToolbar([sheet] { sheet->accept(); }, sheet);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(content, 1);
    column->addWidget(bar);
    return bar;
}

void SheetDismissToolbar::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.fillRect(rect(), theme.surface2);
    p.fillRect(QRect(0, 0, width(), 1), theme.hairline);
}
