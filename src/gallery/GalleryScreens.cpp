#include "gallery/GalleryScreens.h"
#include "gallery/GalleryMapView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

QWidget* makeStandInScreen(const QString& name, const QString& detail, std::function<void()> close)
{
    auto* screen = new QWidget;
    screen->setObjectName(name);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(16, 12, 16, 12);
    if (close) {
        auto* back = new QPushButton(u"‹ Back"_s, screen);
        back->setObjectName(u"back"_s);
        back->setShortcut(Qt::Key_Escape);
        back->setFlat(true);
        QObject::connect(back, &QPushButton::clicked, screen, [close] { close(); });
        column->addWidget(back, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    auto* title = new QLabel(name, screen);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPixelSize(18);
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    if (!detail.isEmpty()) {
        auto* line = new QLabel(detail, screen);
        line->setObjectName(u"detail"_s);
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
    }
    column->addStretch(1);
    return screen;
}

QWidget* makeGalleryMap(GalleryModel& model)
{
    return new GalleryMapView(model);
}
