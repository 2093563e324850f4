/*
 * Shows the sign-in screen's "New to Vistrane?" block: a title, an explanation, and a "Visit the
 * website" link. The link is visible only when the typed server address is an http or https URL
 * with a host. setBase recomputes the target and the link's visibility whenever the address
 * changes. A click emits websiteOpened and then asks LinkOpener to open the target, offering to
 * copy it if no browser opens. The muted text colour and the link colour follow palette changes.
 */
#include "signin/LoginLearnMore.h"

#include "core/Text.h"
#include "kit/AccessibleNames.h"
#include "kit/Font.h"
#include "kit/LinkOpener.h"
#include "kit/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

LoginLearnMore::LoginLearnMore(const QString& base, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"loginLearnMore"_s);
    auto* title = new QLabel(u"New to Vistrane?"_s, this);
    title->setFont(Font::system(12, QFont::Bold));
    m_details = new QLabel(u"You need a Vistrane account to sign in — we're welcoming pilots a few at a time. The "
                           u"website has the full tour and the waitlist."_s,
                           this);
    m_details->setTextFormat(Qt::PlainText);
    m_details->setWordWrap(true);
    m_details->setFont(Font::system(12));
    m_link = new QLabel(this);
    m_link->setObjectName(u"visitWebsite"_s);
    m_link->setFont(Font::system(12, QFont::Medium));
    m_link->setTextFormat(Qt::RichText);
    m_link->setCursor(Qt::PointingHandCursor);
    AccessibleNames::setLink(m_link);
    connect(m_link, &QLabel::linkActivated, this, [this] {
        if (!m_target)
            return;
        Q_EMIT websiteOpened(*m_target);
        LinkOpener::Offer offer;
        offer.title = u"Visit the website"_s;
        offer.message = u"No web browser opened the website. Copy its address to open it elsewhere."_s;
        LinkOpener::openOrOffer(this, *m_target, offer);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(title);
    layout->addWidget(m_details);
    layout->addWidget(m_link);
    setBase(base);
}

std::optional<QUrl> LoginLearnMore::websiteFor(const QString& base)
{
    const QString trimmed = Text::trimSpacesAndTabs(base);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    // Anything else (file:, a custom scheme) would hand the typed text to whatever handles it.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void LoginLearnMore::setBase(const QString& base)
{
    m_target = websiteFor(base);
    m_link->setVisible(m_target.has_value());
    // applyTheme rewrites the link's markup and colours, so it runs here as well as on palette
    // changes.
    applyTheme();
}

void LoginLearnMore::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours are read from the current theme each time, so a theme switch repaints both labels.
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void LoginLearnMore::applyTheme()
{
    const Theme theme = Theme::of(this);
    QPalette palette = m_details->palette();
    palette.setColor(QPalette::WindowText, theme.muted);
    m_details->setPalette(palette);
    // The target itself stays out of the markup: the click opens m_target.
    m_link->setText(
        u"<a href=\"#\" style=\"color:%1; text-decoration:none\">Visit the website</a>"_s.arg(theme.accent.name()));
}
