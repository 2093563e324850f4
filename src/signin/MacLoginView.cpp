#include "signin/MacLoginView.h"

#include "core/Defaults.h"
#include "core/Text.h"
#include "kit/AccessibleNames.h"
#include "kit/Announce.h"
#include "kit/BusyIndicator.h"
#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/SegmentedPicker.h"
#include "kit/Theme.h"
#include "signin/LoginLearnMore.h"
#include "signin/LoginModel.h"
#include "signin/LoginWaitingHint.h"

#include <QApplication>
#include <QGridLayout>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

// Where a press of Space lies for the count of a run: off the panel, so that no click is taken for its neighbour.
constexpr QPoint keyPressSpot{-1000, -1000};

constexpr MacLoginView::Mode allModes[] = {MacLoginView::Mode::email, MacLoginView::Mode::token,
                                           MacLoginView::Mode::password};

// One section of the grouped form: a rounded box on the page.
class FormSection : public QWidget {
public:
    explicit FormSection(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 12, 14, 12);
        layout->setSpacing(8);
    }
    QVBoxLayout* rows() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme.hairline, 1));
        p.setBrush(theme.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

QLabel* helpText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(u"secondaryText"_s);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Font::system(12));
    return label;
}

// A labelled field: the label on the leading side, the field taking the rest.
QWidget* fieldRow(const QString& label, QWidget* field, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* name = new QLabel(label, row);
    name->setMinimumWidth(76);
    // The label beside a field is its name; a screen reader reads the field's prompt as its description.
    if (field->accessibleName().isEmpty())
        field->setAccessibleName(label);
    layout->addWidget(name);
    layout->addWidget(field, 1);
    field->setParent(row);
    return row;
}

QLineEdit* textField(const QString& objectName, const QString& placeholder, QWidget* parent,
                     QLineEdit::EchoMode echo = QLineEdit::Normal)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(placeholder);
    field->setEchoMode(echo);
    return field;
}

// Credentials over plain http travel readable to anyone on the way, unless the server is this computer.
bool isPlainHttpToAnotherHost(const QString& trimmedBase)
{
    const QUrl url(trimmedBase);
    if (url.scheme().toLower() != u"http"_s || url.host().isEmpty())
        return false;
    const QString host = url.host().toLower();
    if (host == u"localhost"_s || host.endsWith(u".localhost"_s))
        return false;
    return !QHostAddress(host).isLoopback();
}

// Centred by stretches, not by an alignment, which would cost wrapped texts their height for their width.
QHBoxLayout* centred(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(widget, 1000);
    row->addStretch(1);
    return row;
}

} // namespace

QString MacLoginView::rawValue(Mode mode)
{
    switch (mode) {
    case Mode::email:
        return u"Email"_s;
    case Mode::token:
        return u"API token"_s;
    case Mode::password:
        return u"Password"_s;
    }
    Q_UNREACHABLE();
}

std::optional<MacLoginView::Mode> MacLoginView::modeFromRaw(const QString& raw)
{
    for (Mode mode : allModes) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

QString MacLoginView::startingBase(const Defaults& defaults)
{
    for (const QString& key : {u"base"_s, lastBaseKey}) {
        if (defaults.contains(key))
            return defaults.string(key);
    }
    return QStringLiteral(ALTIVARDEN_DEFAULT_BASE);
}

MacLoginView::MacLoginView(AppModel& app, Defaults& defaults, QWidget* parent)
    : MacLoginView(app, defaults, Options(), parent)
{
}

MacLoginView::MacLoginView(AppModel& app, Defaults& defaults, Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options))
{
    AccessibleNames::install(); // the fields read whole, their focus told first
    m_login = new LoginModel(app, m_options.deviceTiming, this);
    connect(m_login, &LoginModel::finished, this, &MacLoginView::showOutcome);
    // "Check your email" is said once the server has taken the request, never before a failure to reach it.
    connect(m_login, &LoginModel::linkRequested, this, [this] {
        if (m_waiting)
            Announce::say(this, u"Check your email. "_s + m_waitingDetail->text());
    });
    setObjectName(u"MacLoginView"_s);
    // As wide as the form; lower than the screen's texts need, which then scroll rather than squeeze.
    setMinimumSize(smallestSize());
    const bool savedUser = defaults.contains(u"user"_s);
    m_advanced = savedUser;
    m_mode = savedUser ? Mode::password : Mode::email;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"loginScroll"_s);
    scroll->setAccessibleName(u"Sign in"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setObjectName(u"loginContent"_s);
    scroll->setWidget(content);
    // After setWidget(), which turns the content's own fill on: the window's background shows through, and the
    // first paint fills the window once rather than twice.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);

    auto* root = new QVBoxLayout(content);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addSpacing(32);
    m_welcome = new LoginWelcome(m_options.hero, content);
    m_welcome->installEventFilter(this);
    // The triple click has a keyboard counterpart: the panel is a Tab stop, and three quick presses of Space on it
    // do what three clicks do.
    m_welcome->setFocusPolicy(Qt::TabFocus);
    m_welcome->setAccessibleName(u"Vistrane"_s);
    m_welcome->setAccessibleDescription(u"Press Space three times to choose the server and the way to sign in"_s);
    // Round the picture, whose edge is clear of the feature rows' text.
    FocusRing::ringAround(m_welcome, m_welcome->heroCard(), FocusRing::rounded(16));
    root->addLayout(centred(m_welcome));
    root->addSpacing(16);

    auto* form = new QWidget(content);
    form->setObjectName(u"loginForm"_s);
    // The widest each may be; the screen's minimum width always gives them that much.
    m_welcome->setFixedWidth(420);
    form->setFixedWidth(460);
    buildForm(form);
    root->addLayout(centred(form));
    root->addSpacing(12);
    root->addStretch(1);

    m_startingBase = startingBase(defaults);
    m_base->setText(m_startingBase);
    m_user->setText(defaults.string(u"user"_s));
    m_learnMore->setBase(m_base->text());
    for (QLineEdit* field : {m_email, m_token, m_user, m_pass, m_base})
        connect(field, &QLineEdit::textChanged, this, &MacLoginView::refresh);
    connect(m_base, &QLineEdit::textChanged, m_learnMore, &LoginLearnMore::setBase);

    // Return and Escape act on the whole screen, as a window's default and cancel buttons would.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (!m_waiting && m_connect->isEnabled())
                m_connect->click();
        });
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_waiting)
            m_cancelButton->click();
    });
    refresh();
    applyTheme();
}

// The sign-in model goes with the screen, and a link opened later signs nobody in.
MacLoginView::~MacLoginView() = default;

void MacLoginView::buildForm(QWidget* form)
{
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    layout->addWidget(buildSignInSection(form));
    layout->addWidget(buildServerSection(form));
    auto* errors = new FormSection(form);
    m_errorSection = errors;
    m_errorLabel = new QLabel(errors);
    m_errorLabel->setObjectName(u"loginError"_s);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errors->rows()->addWidget(m_errorLabel);
    layout->addWidget(errors);

    layout->addWidget(buildActionSection(form));
    auto* learnMore = new FormSection(form);
    m_learnMore = new LoginLearnMore({}, learnMore);
    learnMore->rows()->addWidget(m_learnMore);
    layout->addWidget(learnMore);
}

QWidget* MacLoginView::buildSignInSection(QWidget* form)
{
    auto* signIn = new FormSection(form);
    QStringList labels;
    for (Mode mode : allModes)
        labels << rawValue(mode);
    m_picker = new SegmentedPicker(labels);
    m_picker->setObjectName(u"signInWith"_s);
    connect(m_picker, &SegmentedPicker::activated, this, [this](int index) { setMode(allModes[index]); });
    m_pickerRow = fieldRow(u"Sign in with"_s, m_picker, signIn);
    signIn->rows()->addWidget(m_pickerRow);

    m_emailRows = new QWidget(signIn);
    auto* emailLayout = new QVBoxLayout(m_emailRows);
    emailLayout->setContentsMargins(0, 0, 0, 0);
    emailLayout->setSpacing(8);
    m_email = textField(u"email"_s, u"pilot@example.com"_s, nullptr);
    // A screen reader gives a placeholder as the field's description: said bare, an example address sounds like
    // the field's contents.
    m_email->setAccessibleDescription(u"For example, pilot@example.com"_s);
    emailLayout->addWidget(fieldRow(u"Email"_s, m_email, m_emailRows));
    emailLayout->addWidget(helpText(u"We'll email you a sign-in link — open it on any device and this app signs in by "
                                    u"itself. No password, nothing to paste."_s,
                                    m_emailRows));
    signIn->rows()->addWidget(m_emailRows);

    m_tokenRows = new QWidget(signIn);
    auto* tokenLayout = new QVBoxLayout(m_tokenRows);
    tokenLayout->setContentsMargins(0, 0, 0, 0);
    tokenLayout->setSpacing(8);
    m_token = textField(u"token"_s, {}, nullptr, QLineEdit::Password);
    tokenLayout->addWidget(fieldRow(u"API token"_s, m_token, m_tokenRows));
    tokenLayout->addWidget(helpText(
        u"Manual fallback: create a token on the website (Account → Devices & API tokens) and paste it here."_s,
        m_tokenRows));
    signIn->rows()->addWidget(m_tokenRows);

    m_passwordRows = new QWidget(signIn);
    auto* passwordLayout = new QVBoxLayout(m_passwordRows);
    passwordLayout->setContentsMargins(0, 0, 0, 0);
    passwordLayout->setSpacing(8);
    m_user = textField(u"user"_s, {}, nullptr);
    m_pass = textField(u"pass"_s, {}, nullptr, QLineEdit::Password);
    passwordLayout->addWidget(fieldRow(u"Username"_s, m_user, m_passwordRows));
    passwordLayout->addWidget(fieldRow(u"Password"_s, m_pass, m_passwordRows));
    passwordLayout->addWidget(helpText(u"The classic single-library server. Leave blank when pointing at a local "
                                       u"server without a password."_s,
                                       m_passwordRows));
    signIn->rows()->addWidget(m_passwordRows);

    return signIn;
}

QWidget* MacLoginView::buildServerSection(QWidget* form)
{
    auto* server = new FormSection(form);
    m_serverSection = server;
    m_base = textField(u"base"_s, u"https://…"_s, nullptr);
    m_base->setAccessibleDescription(u"The library server's address, starting with https://"_s);
    server->rows()->addWidget(fieldRow(u"Server"_s, m_base, server));
    server->rows()->addWidget(
        helpText(u"Where your library lives — leave the default unless you run your own server."_s, server));
    m_insecure = new QLabel(u"This address isn’t encrypted: your sign-in crosses the network readable to anyone on "
                            u"the way. Use https unless the server runs on this computer."_s,
                            server);
    m_insecure->setObjectName(u"insecureWarning"_s);
    m_insecure->setWordWrap(true);
    m_insecure->setFont(Font::system(12));
    server->rows()->addWidget(m_insecure);

    return server;
}

QWidget* MacLoginView::buildActionSection(QWidget* form)
{
    auto* action = new FormSection(form);
    m_connect = new QPushButton(action);
    m_connect->setObjectName(u"connectButton"_s);
    m_connect->setDefault(true);
    connect(m_connect, &QPushButton::clicked, this, &MacLoginView::connectToServer);
    action->rows()->addWidget(m_connect);
    m_waitingBox = new QWidget(action);
    m_waitingBox->setObjectName(u"waitingBox"_s);
    auto* waitingLayout = new QVBoxLayout(m_waitingBox);
    waitingLayout->setContentsMargins(0, 0, 0, 0);
    waitingLayout->setSpacing(10);
    auto* waitingRow = new QHBoxLayout;
    waitingRow->setSpacing(12);
    auto* spinner = new BusyIndicator(m_waitingBox);
    spinner->setFixedSize(20, 20);
    waitingRow->addWidget(spinner, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* check = new QLabel(u"Check your email"_s, m_waitingBox);
    check->setFont(Font::system(13, QFont::Bold));
    column->addWidget(check);
    m_waitingDetail = helpText({}, m_waitingBox);
    m_waitingDetail->setObjectName(u"waitingDetail"_s);
    column->addWidget(m_waitingDetail);
    waitingRow->addLayout(column, 1);
    waitingLayout->addLayout(waitingRow);
    m_cancelButton = new QPushButton(u"Cancel"_s, m_waitingBox);
    m_cancelButton->setObjectName(u"cancelButton"_s);
    connect(m_cancelButton, &QPushButton::clicked, this, &MacLoginView::cancelWaiting);
    waitingLayout->addWidget(m_cancelButton);
    action->rows()->addWidget(m_waitingBox);

    return action;
}

bool MacLoginView::canConnect() const
{
    if (Text::trimSpacesAndTabs(m_base->text()).isEmpty())
        return false;
    switch (m_mode) {
    case Mode::email:
        return m_email->text().contains(u'@');
    case Mode::token:
        return !Text::trimSpacesAndTabs(m_token->text()).isEmpty();
    case Mode::password:
        return true;
    }
    Q_UNREACHABLE();
}

void MacLoginView::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    setError(std::nullopt);
    refresh();
}

void MacLoginView::toggleAdvanced()
{
    m_advanced = !m_advanced;
    if (!m_advanced && m_mode != Mode::email) {
        m_mode = Mode::email;
        setError(std::nullopt);
    }
    refresh();
}

void MacLoginView::connectToServer()
{
    if (m_waiting || m_signingIn || !canConnect())
        return;
    const QString base = Text::trimSpacesAndTabs(m_base->text());
    setError(std::nullopt);
    switch (m_mode) {
    case Mode::email:
        startEmailSignIn(base);
        return;
    case Mode::token:
    case Mode::password:
        startDirectSignIn(base);
        return;
    }
}

void MacLoginView::startEmailSignIn(const QString& base)
{
    setWaiting(true);
    m_login->startEmailSignIn(base, Text::trimSpacesAndTabs(m_email->text()));
}

void MacLoginView::cancelWaiting()
{
    m_login->cancel();
    setWaiting(false);
}

void MacLoginView::startDirectSignIn(const QString& base)
{
    m_signingIn = true;
    refresh();
    if (m_mode == Mode::token)
        m_login->startTokenSignIn(base, Text::trimSpacesAndTabs(m_token->text()));
    else
        m_login->startPasswordSignIn(base, m_user->text(), m_pass->text());
}

void MacLoginView::showOutcome(const std::optional<QString>& failure)
{
    m_signingIn = false;
    setError(failure);
    setWaiting(false);
    refresh();
}

void MacLoginView::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorSection->setVisible(m_error.has_value());
    // Shown above the button the pilot just pressed, away from the focus: a screen reader is told.
    if (m_error)
        Announce::say(this, *m_error);
}

void MacLoginView::setWaiting(bool waiting)
{
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    // Each wait shows its hint only after the full delay again.
    delete m_hint;
    m_hint = nullptr;
    if (m_waiting) {
        m_waitingDetail->setText(
            u"Open the sign-in link we sent to %1 — this screen finishes by itself."_s.arg(m_email->text()));
        m_hint = new LoginWaitingHint(m_options.hintDelay, Font::system(12), m_waitingBox);
        static_cast<QVBoxLayout*>(m_waitingBox->layout())->insertWidget(1, m_hint);
    }
    refresh();
    // The button or field that had the keyboard is gone or disabled now: the keyboard goes to what replaced it,
    // not to whatever comes next in the chain.
    QWidget* focused = window()->focusWidget();
    if (!focused || focused == this || isAncestorOf(focused)) {
        if (m_waiting)
            m_cancelButton->setFocus(Qt::OtherFocusReason);
        else if (m_mode == Mode::email)
            m_email->setFocus(Qt::OtherFocusReason);
    }
}

void MacLoginView::refresh()
{
    m_pickerRow->setVisible(m_advanced);
    m_picker->setCurrentIndex(int(m_mode));
    m_picker->setEnabled(!m_waiting);
    m_emailRows->setVisible(m_mode == Mode::email);
    m_tokenRows->setVisible(m_mode == Mode::token);
    m_passwordRows->setVisible(m_mode == Mode::password);
    m_email->setEnabled(!m_waiting);
    // An address other than the default is always in sight, so that no link is asked of a server unseen.
    m_serverSection->setVisible(m_advanced || m_startingBase != QStringLiteral(ALTIVARDEN_DEFAULT_BASE));
    m_base->setEnabled(!m_waiting);
    m_insecure->setVisible(isPlainHttpToAnotherHost(Text::trimSpacesAndTabs(m_base->text())));
    m_errorSection->setVisible(m_error.has_value());

    m_connect->setText(m_mode == Mode::email ? u"Email me a sign-in link"_s : u"Connect"_s);
    m_connect->setVisible(!m_waiting);
    m_connect->setEnabled(!m_signingIn && canConnect());
    m_waitingBox->setVisible(m_waiting);
}

bool MacLoginView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_welcome && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier)
            return QWidget::eventFilter(watched, event);
        // A key comes without the windowing system's time once a screen reader listens (the bridge sends it on
        // afresh): the time it is handled counts, on a clock of its own, so that no key joins a run of clicks.
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        if (!key->isAutoRepeat() &&
            registerPress(std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), keyPressSpot)) {
            toggleAdvanced();
            // What came or went is heard where the keyboard goes: the way picker, or the e-mail field.
            QWidget* next = m_advanced ? static_cast<QWidget*>(m_picker) : m_email;
            if (next->isEnabled())
                next->setFocus(Qt::OtherFocusReason);
        }
        return true;
    }
    if (watched == m_welcome && registerClick(event))
        toggleAdvanced();
    return QWidget::eventFilter(watched, event);
}

// Counts presses that follow each other within the double-click interval and distance; the third toggles.
bool MacLoginView::registerClick(QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The windowing system's time of the press, not the time it is handled: a busy moment between two clicks
    // must not part them.
    const qint64 now = qint64(mouse->timestamp());
    const QPoint pos = mouse->position().toPoint();
    // A double click arrives as a press and then its own event; count the pair once.
    if (event->type() == QEvent::MouseButtonDblClick && now - m_lastClickMs <= 1 && pos == m_lastClickPos)
        return false;
    return registerPress(now, pos);
}

// A press of the mouse or of Space at `now`, `pos` on the panel; true when it is the third of a run.
bool MacLoginView::registerPress(qint64 now, QPoint pos)
{
    const bool follows = m_clicks > 0 && now - m_lastClickMs <= QApplication::doubleClickInterval() &&
                         (pos - m_lastClickPos).manhattanLength() <= QApplication::startDragDistance();
    m_clicks = follows ? m_clicks + 1 : 1;
    m_lastClickMs = now;
    m_lastClickPos = pos;
    if (m_clicks < 3)
        return false;
    m_clicks = 0;
    return true;
}

void MacLoginView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void MacLoginView::applyTheme()
{
    const Theme theme = Theme::of(this);
    QList<QLabel*> secondary = findChildren<QLabel*>(u"secondaryText"_s);
    secondary << m_waitingDetail;
    for (QLabel* label : secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.muted);
        label->setPalette(palette);
    }
    const QColor red = theme.errorText;
    for (QLabel* label : {m_errorLabel, m_insecure}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, label == m_errorLabel ? red : theme.warningText);
        label->setPalette(palette);
    }
    // The default button in the action colour, as a prominent button is.
    m_connect->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border: none; border-radius: 7px; padding: 6px 14px; }"
        u"QPushButton:pressed { background: %3; }"
        u"QPushButton:disabled { background: %4; color: %5; }"_s.arg(theme.act.name(), theme.onAct.name(),
                                                                     theme.act.darker(115).name(), theme.inputBg.name(),
                                                                     theme.faint.name()));
}
