// How CutWindowView follows its model.
#include "kit/Accessibility.h"
#include "kit/Announce.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/LinkOpener.h"
#include "kit/Theme.h"
#include "output/CutFlowModel.h"
#include "output/CutWindowView.h"
#include "output/OutputWidgets.h"
#include "output/RenderLabels.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;
using Kind = CutPlanRow::Status::Kind;

QWidget* makeStatusCell(const CutPlanRow::Status& status, const Theme& theme); // CutWindowView.cpp
QString statusText(const CutPlanRow::Status& status);                          // CutWindowView.cpp

namespace {

QString plural(qint64 count, const QString& noun)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : u"s"_s);
}

QString lastComponent(const std::optional<QString>& path)
{
    if (!path)
        return u"Choose…"_s;
    const QString name = QFileInfo(*path).fileName();
    return name.isEmpty() ? *path : name;
}

void tint(QWidget* widget, QColor colour, double alpha, const QColor& base)
{
    // The prompt's colour laid over the window's own background.
    colour.setAlphaF(alpha);
    QColor mixed = base;
    mixed.setRedF(base.redF() * (1 - alpha) + colour.redF() * alpha);
    mixed.setGreenF(base.greenF() * (1 - alpha) + colour.greenF() * alpha);
    mixed.setBlueF(base.blueF() * (1 - alpha) + colour.blueF() * alpha);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, mixed);
    widget->setPalette(p);
}

// A story row sits on the list's base colour, where a label inks with the Text role rather than WindowText: the
// count takes the muted colour in both.
void colourStoryRow(QWidget* row, const Theme& theme)
{
    auto* count = row->findChild<QLabel*>(u"storyCount"_s);
    OutputWidgets::style(count, count->font(), theme.muted);
    row->findChild<QLabel*>(u"storyChevron"_s)
        ->setPixmap(Icons::pixmap(u"chevron.right"_s, theme.faint, QSize(14, 14), 2.0));
}

} // namespace

QString CutWindowView::rangeText(std::optional<double> start, std::optional<double> end)
{
    const double in = start.value_or(0), out = end.value_or(0);
    double length = out - in;
    if (!(length > 0))
        length = 0;
    return RenderLabels::clock(in) + u" → "_s + RenderLabels::clock(out) + u"  ("_s +
           QString::asprintf("%.1f", length) + u"s)"_s;
}

QString CutWindowView::runButtonText() const
{
    if (!m_model)
        return {};
    const int pending = m_model->pendingCount();
    if (pending == 0 && m_model->makeStory())
        return u"Make Story Video"_s;
    return u"Cut "_s + QString::number(pending) + (pending == 1 ? u" Clip"_s : u" Clips"_s);
}

QString CutWindowView::footerText() const
{
    if (!m_model)
        return {};
    return QString::number(m_model->rows().size()) + u" clips · "_s + QString::number(m_model->pendingCount()) +
           u" ready · "_s + QString::number(m_model->doneCount()) + u" done"_s;
}

void CutWindowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_model)
        m_model->startLoadingReels();
}

void CutWindowView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_model)
        m_model->stopAccessingFolders();
}

void CutWindowView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

bool CutWindowView::event(QEvent* event)
{
    // Back from Settings: the save folder chosen there shows here; back from the menu or another window: the
    // stories made or renamed meanwhile show in the list. The window's activation reaches the widgets inside it as
    // WindowActivate; ActivationChange goes to the window alone.
    if (event->type() == QEvent::WindowActivate && m_model) {
        m_model->followOutputRoot();
        m_model->startLoadingReels(true);
    }
    return QWidget::event(event);
}

// The style's own checked shade is nearly invisible on the dark palette: the chosen mode takes the primary
// colour, as a segmented picker shows its selection.
void CutWindowView::applyTheme()
{
    const Theme theme = Theme::of(this);
    for (QWidget* bar : {findChild<QWidget*>(u"optionsBar"_s), m_storyBar, m_footer}) {
        QPalette p = bar->palette();
        p.setColor(QPalette::Window, theme.surface);
        bar->setPalette(p);
    }
    tint(m_savePrompt, theme.info, 0.12, theme.screenBg);
    tint(m_missingPrompt, theme.caution, 0.15, theme.screenBg);
    for (QLabel* icon : findChildren<QLabel*>()) {
        const QString symbol = icon->property("symbol").toString();
        // The empty state colours its own symbol.
        if (symbol.isEmpty() || icon == m_stitchDoneIcon || icon == m_stitchFailedIcon || m_empty->isAncestorOf(icon))
            continue;
        icon->setPixmap(Icons::pixmap(symbol, theme.text, QSize(16, 16), 2.0));
    }
    for (QLabel* muted : {m_indexed, m_counts, m_stitchPercent}) {
        QPalette p = muted->palette();
        p.setColor(QPalette::WindowText, theme.muted);
        muted->setPalette(p);
    }
    OutputWidgets::tintTrack(m_stitchBar, theme.faint);
    colourStoryRows();
    m_back->setIcon(Icons::icon(u"chevron.left"_s, theme.text));
    m_stopAction->setIcon(Icons::icon(u"stop.fill"_s, theme.text));
    refreshStitch();
    refreshCounts();
    refreshTable();
}

void CutWindowView::refreshMode()
{
    if (!m_model)
        return;
    m_pages->setCurrentWidget(m_model->edl() ? m_planPage : m_listPage);
}

void CutWindowView::refreshList()
{
    if (!m_model)
        return;
    // A list loaded again keeps the keyboard's story and the scroll where they were.
    const int current = m_list->currentRow();
    const QString currentId = current >= 0 && current < m_shownReels.size() ? m_shownReels.at(current) : QString();
    const int scrolled = m_list->verticalScrollBar()->value();
    m_shownReels.clear();
    for (const ProjectSummary& reel : m_model->reels())
        m_shownReels << reel.id;
    m_list->clear();
    const Theme theme = Theme::of(this);
    for (const ProjectSummary& reel : m_model->reels()) {
        auto* item = new QListWidgetItem(m_list);
        // The row's texts are in a widget of their own, which screen readers do not read as the item.
        item->setData(Qt::AccessibleTextRole, reel.title + u", "_s + plural(reel.count, u"clip"_s));
        auto* row = new QWidget;
        row->setObjectName(u"storyRow"_s);
        row->setAttribute(Qt::WA_TransparentForMouseEvents); // the whole row is one click target
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 8, 12, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(reel.title);
        title->setFont(Font::system(14, QFont::DemiBold));
        auto* count = new QLabel(plural(reel.count, u"clip"_s));
        count->setObjectName(u"storyCount"_s);
        count->setFont(Font::system(12));
        texts->addWidget(title);
        texts->addWidget(count);
        layout->addLayout(texts);
        layout->addStretch();
        auto* chevron = new QLabel;
        chevron->setObjectName(u"storyChevron"_s);
        layout->addWidget(chevron);
        colourStoryRow(row, theme);
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    m_empty->setVisible(m_model->reels().isEmpty());
    if (const qsizetype at = m_shownReels.indexOf(currentId); !currentId.isEmpty() && at >= 0) {
        // Qt's list tells screen readers that its new current row has the focus, whether or not the list has it:
        // the list loaded again behind the cut list (each time the window comes back) would be read in place of
        // the control the pilot is on. Unfocused, the row is made current without a word.
        std::optional<QSignalBlocker> quiet;
        if (!m_list->hasFocus())
            quiet.emplace(m_list->selectionModel());
        m_list->setCurrentRow(int(at));
    }
    m_list->verticalScrollBar()->setValue(scrolled);
}

void CutWindowView::colourStoryRows()
{
    const Theme theme = Theme::of(this);
    for (QWidget* row : m_list->findChildren<QWidget*>(u"storyRow"_s))
        colourStoryRow(row, theme);
}

void CutWindowView::refreshTable()
{
    if (!m_model)
        return;
    const QList<CutPlanRow>& rows = m_model->rows();
    m_table->setRowCount(int(rows.size()));
    const QFont mono = Font::mono(12, QFont::Normal);
    for (int i = 0; i < rows.size(); ++i) {
        const CutPlanRow& row = rows[i];
        auto* seq = new QTableWidgetItem(QString::number(row.item.seq));
        auto* label = new QTableWidgetItem(row.item.label.isEmpty() ? u"—"_s : row.item.label);
        auto* range = new QTableWidgetItem(rangeText(row.item.start, row.item.end));
        range->setFont(mono);
        auto* output = new QTableWidgetItem(QFileInfo(row.outURL).fileName());
        output->setFont(mono);
        m_table->setItem(i, 0, seq);
        m_table->setItem(i, 1, label);
        m_table->setItem(i, 2, range);
        m_table->setItem(i, 3, output);
        // The cell's own item is what screen readers read of the status the widget over it shows.
        m_table->setItem(i, 4, new QTableWidgetItem);
        label->setData(Qt::AccessibleTextRole, rowName(i));
        refreshRow(i);
    }
    fitLabelColumn();
    refreshCounts();
}

void CutWindowView::fitLabelColumn()
{
    // The label's text, up to a third of the table, and no more than leaves the status its 160 points.
    QHeaderView* header = m_table->horizontalHeader();
    const int others = header->sectionSize(0) + header->sectionSize(2) + header->sectionSize(3);
    const int room = std::min(m_table->viewport()->width() / 3, m_table->viewport()->width() - others - 160);
    const QAbstractItemView* view = m_table; // public there
    const int wanted = std::max(view->sizeHintForColumn(1), header->sectionSizeHint(1));
    header->resizeSection(1, std::clamp(wanted, 60, std::max(60, room)));
}

void CutWindowView::refreshRow(int index)
{
    if (!m_model || index < 0 || index >= m_model->rows().size() || index >= m_table->rowCount())
        return;
    // The table deletes a replaced cell only later; until then it would show under the new one.
    if (QWidget* old = m_table->cellWidget(index, 4))
        old->hide();
    const CutPlanRow::Status& status = m_model->rows().at(index).status;
    m_table->setCellWidget(index, 4, makeStatusCell(status, Theme::of(this)));
    fitRowHeight(index);
    // Read as the row's label and its status; a new state, above all a failure, is announced wherever the focus is.
    if (QTableWidgetItem* cell = m_table->item(index, 4)) {
        const QString spoken = rowName(index) + u": "_s + statusText(status);
        const QVariant before = cell->data(Qt::UserRole);
        cell->setData(Qt::UserRole, int(status.kind()));
        cell->setData(Qt::AccessibleTextRole, spoken);
        if (before.isValid() && before.toInt() != int(status.kind())) {
            speak(spoken);
            if (m_wasRunning && status.kind() == CutPlanRow::Status::Kind::done)
                ++m_cutInRun;
            if (m_wasRunning && status.kind() == CutPlanRow::Status::Kind::failed)
                ++m_failedInRun;
        }
    }
    // A failure's whole text wherever the pointer rests on its row.
    const QString tip = status.kind() == CutPlanRow::Status::Kind::failed ? status.message() : QString();
    for (int column = 0; column < 4; ++column)
        if (QTableWidgetItem* item = m_table->item(index, column))
            item->setToolTip(tip);
    refreshCounts();
}

void CutWindowView::fitRowHeight(int index)
{
    QWidget* cell = m_table->cellWidget(index, 4);
    const int least = m_table->verticalHeader()->defaultSectionSize();
    const int needed = cell && cell->hasHeightForWidth() ? cell->heightForWidth(m_table->columnWidth(4)) : 0;
    if (m_table->rowHeight(index) != std::max(least, needed))
        m_table->setRowHeight(index, std::max(least, needed));
}

void CutWindowView::refreshCounts()
{
    if (!m_model)
        return;
    m_counts->setText(footerText());
    m_reveal->setEnabled(m_model->doneCount() > 0);
    m_runAction->setText(runButtonText());
    const bool story = m_model->pendingCount() == 0 && m_model->makeStory();
    m_runAction->setIcon(Icons::icon(story ? u"film"_s : u"scissors"_s, Theme::of(this).text));
    m_runAction->setEnabled(m_model->canRun());
    const int missing = m_model->missingCount();
    const bool missingChanged = std::exchange(m_missingShown, missing) != missing;
    // A prompt goes once its folder is chosen; the keyboard on its button, which opened the folder panel, passes to
    // the options bar's button for the same folder rather than to whatever comes next, hidden or not.
    QWidget* focused = window()->focusWidget();
    const auto setPrompt = [focused](QWidget* prompt, bool shown, QWidget* heir) {
        const bool held = focused && prompt->isAncestorOf(focused);
        prompt->setVisible(shown);
        if (held && !shown)
            heir->setFocus(Qt::OtherFocusReason);
    };
    setPrompt(m_missingPrompt, missing > 0, m_originals);
    m_missingLabel->setText(plural(missing, u"clip"_s) +
                            u" have no original in this folder — copy cards verbatim (not via a photo manager, which "
                            u"renames files)."_s);
    // Shown above the clips as the plan comes or another folder is searched, away from the focus.
    if (missingChanged && missing > 0)
        speak(m_missingLabel->text());
    setPrompt(m_savePrompt, !m_model->outputRoot().has_value(), m_saveTo);
    const auto problem = m_model->toolProblem();
    m_toolProblem->setVisible(problem.has_value());
    m_toolProblem->setText(problem.value_or(QString()));
    QPalette p = m_toolProblem->palette();
    p.setColor(QPalette::WindowText, Theme::of(this).danger);
    m_toolProblem->setPalette(p);
}

void CutWindowView::refreshFolders()
{
    if (!m_model)
        return;
    m_originals->setText(lastComponent(m_model->originalsFolder()));
    m_saveTo->setText(lastComponent(m_model->outputRoot()));
    m_indexed->setVisible(m_model->indexCount() > 0);
    m_indexed->setText(QString::number(m_model->indexCount()) + u" videos indexed"_s);
    refreshCounts();
}

void CutWindowView::refreshOptions()
{
    if (!m_model)
        return;
    m_mode->button(m_model->fast() ? 1 : 0)->setChecked(true);
    m_force->setChecked(m_model->force());
    m_makeStory->setChecked(m_model->makeStory());
    m_vertical->setChecked(m_model->storyVertical());
    const int index = m_music->findData(m_model->track());
    m_music->setCurrentIndex(index);
    refreshRunning();
    refreshCounts();
}

void CutWindowView::refreshTracks()
{
    if (!m_model)
        return;
    m_music->clear();
    m_music->addItem(u"Random"_s, u"random"_s);
    m_music->addItem(u"No music"_s, u"none"_s);
    for (const QString& track : m_model->tracks())
        m_music->addItem(RenderLabels::musicTrackLabel(track), track);
    // A track the server no longer lists shows as itself rather than as another choice.
    if (m_music->findData(m_model->track()) < 0)
        m_music->addItem(RenderLabels::musicTrackLabel(m_model->track()), m_model->track());
    m_music->setCurrentIndex(m_music->findData(m_model->track()));
}

namespace {

const QString longStitchWords = u"Making the story video… "_s;
const QString shortStitchWords = u"Story video… "_s;
constexpr int stitchBarWidth = 160;
constexpr int leastStitchBarWidth = 60;
constexpr int stitchGap = 6;

} // namespace

QString CutWindowView::stitchText(double progress) const
{
    const QFontMetrics metrics = m_stitchPercent->fontMetrics();
    const bool roomy =
        stitchBarWidth + stitchGap + metrics.horizontalAdvance(longStitchWords + u"100%"_s) <= m_stateRoom;
    return (roomy ? longStitchWords : shortStitchWords) + QString::number(int(std::trunc(progress * 100))) + u"%"_s;
}

void CutWindowView::fitStoryState(int room)
{
    m_stateRoom = room;
    // The words as long as their longest figure, so that they never move or are cut as the figure grows; the bar
    // takes what is left, up to its full width.
    const QString widest = stitchText(1.0);
    const int words = m_stitchPercent->fontMetrics().horizontalAdvance(widest);
    m_stitchPercent->setMinimumWidth(words);
    m_stitchBar->setFixedWidth(std::clamp(room - stitchGap - words, leastStitchBarWidth, stitchBarWidth));
    refreshStitch();
}

void CutWindowView::refreshStitch()
{
    if (!m_model)
        return;
    using SK = CutFlowModel::StitchState::Kind;
    const auto& state = m_model->stitch();
    if (state.kind == SK::running) {
        const double progress = std::isfinite(state.progress) ? std::clamp(state.progress, 0.0, 1.0) : 0.0;
        m_stitchBar->setRange(0, 1000);
        m_stitchBar->setValue(int(progress * 1000));
        m_stitchPercent->setText(stitchText(progress));
    }
    // The first figure goes in before the bar shows: a reader would say it ahead of the words of the start.
    m_stitchRunning->setVisible(state.kind == SK::running);
    m_stitchDone->setVisible(state.kind == SK::done);
    m_stitchFailed->setVisible(state.kind == SK::failed);
    const Theme theme = Theme::of(this);
    const QColor green = theme.success;
    const QColor red = theme.danger;
    m_stitchDoneIcon->setPixmap(Icons::pixmap(u"checkmark.circle.fill"_s, green, QSize(14, 14), 2.0));
    m_stitchFailedIcon->setPixmap(Icons::pixmap(u"xmark.circle.fill"_s, red, QSize(14, 14), 2.0));
    QPalette p = m_stitchFailedText->palette();
    p.setColor(QPalette::WindowText, red);
    m_stitchFailedText->setPalette(p);
    const QString firstLine = state.message.section(u'\n', 0, 0);
    const int failedRoom = std::clamp(m_stateRoom - 14 - 6, 60, m_stitchFailedText->maximumWidth());
    m_stitchFailedText->setText(m_stitchFailedText->fontMetrics().elidedText(firstLine, Qt::ElideRight, failedRoom));
    m_stitchFailedText->setToolTip(state.message);
    Accessibility::setName(m_stitchFailedText, u"Story video failed: "_s + state.message);
    // The story video's start and end show beside the options, away from the focus: each is said once. Its bar's
    // figures are a reader's own to say, the only bar of the window by then.
    if (std::exchange(m_stitchShown, int(state.kind)) != int(state.kind)) {
        if (state.kind == SK::running)
            speak(longStitchWords.trimmed());
        else if (state.kind == SK::done)
            speak(u"Story video done"_s);
        else if (state.kind == SK::failed)
            speak(u"Story video failed: "_s + firstLine);
    }
    auto* doneText = findChild<QLabel*>(u"stitchDoneText"_s);
    QPalette d = doneText->palette();
    d.setColor(QPalette::WindowText, green);
    doneText->setPalette(d);
}

void CutWindowView::refreshRunning()
{
    if (!m_model)
        return;
    const bool running = m_model->running();
    if (running && !m_wasRunning) {
        m_cutInRun = 0;
        m_failedInRun = 0;
    } else if (!running && m_wasRunning && m_cutInRun + m_failedInRun > 0) {
        // A run's end says what it made, so that a "Done" heard last is not taken for the whole run's outcome.
        speak(plural(m_cutInRun, u"clip"_s) + u" cut, "_s +
              (m_failedInRun > 0 ? QString::number(m_failedInRun) : u"none"_s) + u" failed."_s);
    }
    m_wasRunning = running;
    // Stop takes Cut's place, and Cut Stop's: the keyboard on one stays with the other, never passing on to the
    // options while the toolbar lays itself out.
    QWidget* runButton = m_toolbar->widgetForAction(m_runAction);
    QWidget* stopButton = m_toolbar->widgetForAction(m_stopAction);
    QWidget* focused = window()->focusWidget();
    QWidget* heir = nullptr;
    if (running && focused == runButton)
        heir = stopButton;
    else if (!running && focused == stopButton)
        heir = m_model->canRun() || m_model->doneCount() == 0 ? runButton : static_cast<QWidget*>(m_reveal);
    m_back->setEnabled(!running);
    m_runAction->setVisible(!running);
    m_stopAction->setVisible(running);
    if (heir) {
        m_toolbar->layout()->activate();
        if (heir == m_reveal)
            m_reveal->setEnabled(true);
        heir->setFocus(Qt::OtherFocusReason);
    }
    m_makeStory->setEnabled(!running);
    m_music->setEnabled(!running && m_model->makeStory());
    m_vertical->setEnabled(!running && m_model->makeStory());
    refreshCounts();
}

void CutWindowView::refreshError()
{
    if (!m_model)
        return;
    const auto& error = m_model->error();
    if (!error) {
        if (m_alert)
            m_alert->close();
        return;
    }
    if (m_alert) {
        m_alert->setText(*error);
        return;
    }
    m_alert = new QMessageBox(QMessageBox::Warning, u"Cut Reel Clips"_s, *error, QMessageBox::Ok, this);
    m_alert->setObjectName(u"cutAlert"_s);
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert->setWindowModality(Qt::WindowModal);
    // However it is dismissed, the error is cleared.
    connect(m_alert, &QMessageBox::finished, this, [this] {
        if (m_model && m_model->error())
            m_model->clearError();
    });
    m_alert->open();
}

void CutWindowView::showRevealUnanswered(const QString& folder)
{
    // The same box as for a link that nothing opened: the path to copy, and the copy as the default.
    LinkOpener::Offer offer;
    offer.title = u"Show in File Manager"_s;
    offer.message = u"No file manager answered. The files are in this folder; copy its path to open it elsewhere."_s;
    offer.copyButton = u"Copy Path"_s;
    LinkOpener::offer(this, QUrl::fromLocalFile(folder), offer);
}

QString CutWindowView::rowName(int index) const
{
    if (!m_model || index < 0 || index >= m_model->rows().size())
        return {};
    const auto& item = m_model->rows().at(index).item;
    const QString number = QString::number(item.seq);
    if (item.label.isEmpty())
        return u"Clip "_s + number;
    // The server names its suggestions by what they show, so two flights' clips may share a name.
    const auto shared = std::count_if(m_model->rows().begin(), m_model->rows().end(),
                                      [&](const CutPlanRow& other) { return other.item.label == item.label; });
    return shared > 1 ? item.label + u", clip "_s + number : item.label;
}

void CutWindowView::speak(const QString& text)
{
    if (m_toSpeak.isEmpty())
        QTimer::singleShot(0, this, &CutWindowView::speakPending);
    m_toSpeak << text;
}

void CutWindowView::speakPending()
{
    if (m_toSpeak.isEmpty())
        return;
    QString said;
    if (m_toSpeak.size() == 1) {
        said = m_toSpeak.first();
    } else {
        QStringList sentences;
        for (const QString& text : std::as_const(m_toSpeak))
            sentences << (text.endsWith(u'.') || text.endsWith(u'…') ? text : text + u'.');
        said = sentences.join(u' ');
    }
    m_toSpeak.clear();
    Announce::say(this, said);
}
