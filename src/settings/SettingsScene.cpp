/*
 * Builds the Settings window's content: a fixed-width tab widget holding four tabs, made from one
 * Services bundle. Services::system fills the bundle with the shared preference objects and a URL
 * opener that goes through LinkOpener with an offer to copy the address. Each tab gets an icon
 * named in symbols and tinted with the theme's text colour. changeEvent repaints those icons
 * whenever the palette changes, since each one is tinted only at the moment it is made.
 */
#include "settings/SettingsScene.h"

#include "app/DialogFolders.h"
#include "core/Defaults.h"
#include "kit/AccessibleNames.h"
#include "kit/Icons.h"
#include "kit/LinkOpener.h"
#include "kit/Theme.h"
#include "library/PlaybackQuality.h"
#include "library/UnitsPref.h"

#include <QApplication>
#include <QEvent>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One icon name per tab, in the order the constructor adds the tabs; paintIcons indexes this array
// by tab position, so the two lists must grow together.
const char16_t* const symbols[] = {u"person.circle", u"sdcard", u"scissors", u"paintpalette"};

} // namespace

SettingsScene::Services SettingsScene::Services::system(AppModel& app, ThemeManager& themes, IngestQueueOwner* ingest)
{
    return {
        app, themes, ingest, Defaults::shared(), PlaybackQuality::shared(), UnitsPref::shared(), [](const QUrl& url) {
            LinkOpener::Offer offer;
            offer.title = u"Open Account on the Web"_s;
            offer.message = u"No web browser opened your account page. Copy its address to open it elsewhere."_s;
            // The active window is the parent, so the offer appears over whichever window is in
            // front when the link is followed.
            LinkOpener::openOrOffer(QApplication::activeWindow(), url, offer);
        }};
}

SettingsScene::SettingsScene(Services services, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"SettingsScene"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    AccessibleNames::install(); // its tabs say which one is chosen
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(u"settingsTabs"_s);
    m_tabs->setAccessibleName(u"Settings"_s);
    m_tabs->setDocumentMode(true);
    m_tabs->setFixedWidth(480);
    // The tabs are made without a parent; addTab below reparents each one into m_tabs, which then
    // owns it.
    m_account = new AccountTab(services.app, services.openUrl);
    m_import = new ImportTab(services.defaults, services.ingest);
    m_export = new ExportTab(services.defaults);
    m_appearance = new AppearanceTab(services.themes, services.quality, services.units);
    m_tabs->addTab(m_account, u"Account"_s);
    m_tabs->addTab(m_import, u"Import"_s);
    m_tabs->addTab(m_export, u"Export"_s);
    m_tabs->addTab(m_appearance, u"Appearance"_s);
    // The tabs keep their fixed width and stay centred at the top when the window is wider or
    // taller.
    layout->addWidget(m_tabs, 0, Qt::AlignHCenter | Qt::AlignTop);
    paintIcons();
}

void SettingsScene::paintIcons()
{
    // The icons are made once in this colour, so a theme change needs this loop to run again.
    const QColor ink = Theme::of(this).text;
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->setTabIcon(i, Icons::icon(QString::fromUtf16(symbols[i]), ink));
}

void SettingsScene::changeEvent(QEvent* event)
{
    // The base handler runs first; only a palette change repaints the icons.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paintIcons();
}
