/*
 * Drives the dialog that makes, shows, edits and revokes a public link to a story's render. It
 * runs against the fixture's scripted server, whose request log is checked through count and
 * requests. Each sheet is built through sheet(). Its callback appends every link the sheet reports
 * to reports, with an empty value for a link that is gone, so the tests can check what the opener
 * learns and in what order. Waits are for a visible change: the page, a button, a toast or a held
 * request. A short fixed wait is used only for things that must not happen.
 */
#include "output/ShareReelSheet.h"
#include "AccessibleEvents.h"
#include "FakeOpener.h"
#include "OutputTestSupport.h"
#include "RealDialogs.h"
#include "RealMenus.h"
#include "Screenshots.h"
#include "kit/RoundedVideoFrame.h"
#include "kit/ToastView.h"
#include "output/OutputWidgets.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QUrlQuery>

using namespace OutputTest;

namespace {

// Every sheet here shares one render, r1, added before each test.
class ShareSheetTest : public OutputFixture {
protected:
    void SetUp() override
    {
        OutputFixture::SetUp();
        addRender(u"r1"_s, u"2024-05-02T09:00:00Z"_s);
    }

    // A sheet given an existing link starts from it; without one it has to find or make a link on
    // the server itself.
    std::unique_ptr<ShareReelSheet> sheet(const std::optional<ReelShare>& existing = std::nullopt,
                                          const QString& renderId = u"r1"_s)
    {
        return std::make_unique<ShareReelSheet>(
            client(), story.id, renderId, story.title, existing,
            [this](const std::optional<ReelShare>& link) { reports << link; }, nullptr, desktop.services(),
            std::chrono::milliseconds(300));
    }

    // The path a link is created on; counting POSTs to it tells how many links were made.
    QString sharesPath() const { return u"/api/projects/"_s + story.id + u"/shares"_s; }
    // Returns false when the loaded page isn't reached within waitUntil's time, so an ASSERT fails
    // instead of the test hanging.
    bool loaded(const ShareReelSheet& s) const
    {
        return waitUntil([&] { return s.page() == ShareReelSheet::Page::loaded; });
    }
    // The field's text is selected first, so the typed keys replace it rather than append to it.
    static void type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    // Every report in the order it arrived; an empty value means the sheet found its link gone or
    // revoked.
    QList<std::optional<ReelShare>> reports;
};

// The first sheet makes a link, the second finds that same link on the server, and the third is
// handed the link and only reads the list of links.
TEST_F(ShareSheetTest, MakesOneLinkThenReusesIt)
{
    auto s = sheet();
    EXPECT_EQ(s->windowTitle(), u"Share · Bled"_s);
    // A sheet with no known link is already on the creating page before it is shown.
    EXPECT_EQ(s->page(), ShareReelSheet::Page::creating);
    s->show();
    ASSERT_TRUE(loaded(*s));
    ASSERT_EQ(count(u"POST"_s, sharesPath()), 1);
    ASSERT_EQ(reports.size(), 1);
    const ReelShare link = *reports.first();
    EXPECT_EQ(s->linkBox()->toPlainText(), link.url);
    // The link is the server's address, "/s/", then the token.
    EXPECT_EQ(link.url, server->baseUrl() + u"/s/"_s + link.token);
    EXPECT_EQ(s->countsLabel()->text(), u"Not viewed yet"_s);
    EXPECT_EQ(s->titleField()->text(), u"Bled"_s) << "the fields show what the server stored";
    // Nothing has been edited yet, so Save stays hidden; isVisibleTo judges this within the sheet.
    EXPECT_FALSE(s->saveButton()->isVisibleTo(s.get()));
    EXPECT_TRUE(s->shareButton()->isVisibleTo(s.get()));
    // The first sheet is destroyed so the next one starts with no state from it.
    s.reset();

    // Opened again without a known link: the server's link is taken, no second public link is made, and the
    // opener learns of it.
    auto again = sheet();
    again->show();
    ASSERT_TRUE(loaded(*again));
    EXPECT_EQ(count(u"POST"_s, sharesPath()), 1);
    EXPECT_EQ(again->model().share()->token, link.token);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.last()->token, link.token);

    // Opened with the link the opener knows: shown at once, nothing sent or reported.
    reports.clear();
    auto known = sheet(link);
    EXPECT_EQ(known->page(), ShareReelSheet::Page::loaded);
    EXPECT_EQ(known->titleField()->text(), u"Bled"_s);
    known->show();
    // Each of the three sheets reads the list of links once, so the third GET shows the known-link
    // sheet has done its read.
    ASSERT_TRUE(waitUntil([&] { return count(u"GET"_s, u"/api/shares"_s) == 3; }));
    QTest::qWait(50); // a link or report that must not come: no event to wait for
    EXPECT_EQ(count(u"POST"_s, sharesPath()), 1);
    EXPECT_TRUE(reports.isEmpty());
}

// A revoked link passed in as known is first reported as gone, then replaced by a new link that is
// reported in its turn.
TEST_F(ShareSheetTest, AKnownLinkThatIsGoneIsReplaced)
{
    const ReelShare old = runTask(client()->createShare(story.id, u"r1"_s));
    runTask(client()->revokeShare(old.token));
    auto s = sheet(old);
    s->show();
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_FALSE(reports.first().has_value()) << "the gone link is reported first";
    ASSERT_TRUE(reports.last().has_value());
    EXPECT_NE(reports.last()->token, old.token);
    EXPECT_EQ(s->model().share()->token, reports.last()->token);
}

// A 501 on create leads to the failed page with Retry and no report; a retried create is shown as
// creating while it is held, then fails again, making two POSTs in all.
TEST_F(ShareSheetTest, AFailedCreationOffersRetry)
{
    server->on(u"POST"_s, sharesPath(), ScriptedServer::Answer::withStatus(501));
    auto s = sheet();
    s->show();
    ASSERT_TRUE(waitUntil([&] { return s->page() == ShareReelSheet::Page::failed; }));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(s->retryButton()->isVisible());

    // hold keeps the request unanswered until releaseAll, so the page can be checked while the
    // request is still open.
    ScriptedServer::Answer slow = ScriptedServer::Answer::withStatus(501);
    slow.hold = true;
    server->on(u"POST"_s, sharesPath(), slow);
    QTest::mouseClick(s->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
    EXPECT_EQ(s->page(), ShareReelSheet::Page::creating);
    server->releaseAll();
    ASSERT_TRUE(waitUntil([&] { return s->page() == ShareReelSheet::Page::failed; }));
    EXPECT_EQ(count(u"POST"_s, sharesPath()), 2);
}

TEST_F(ShareSheetTest, CopySuggestSaveAndRevoke)
{
    auto s = sheet();
    s->show();
    ASSERT_TRUE(loaded(*s));
    ASSERT_TRUE(waitUntil([&] { return s->suggestButton()->isVisible(); })) << "the stand-in's account offers them";
    const QString url = s->model().share()->url;

    QTest::mouseClick(s->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), url);
    EXPECT_EQ(s->toastView()->message(), u"Link copied"_s);

    // Share…: the browser or a mail with the link, each handed to the desktop's opener as its one argument.
    {
        TestSupport::FakeOpener opener(0);
        // The menu has two commands: the browser first, then mail.
        ASSERT_EQ(s->shareMenu()->actions().size(), 2);
        s->shareMenu()->actions().at(0)->trigger();
        ASSERT_TRUE(waitUntil([&] { return opener.given().size() == 1; }));
        s->shareMenu()->actions().at(1)->trigger();
        ASSERT_TRUE(waitUntil([&] { return opener.given().size() == 2; }));
        EXPECT_EQ(opener.given().at(0), url);
        // The mail is a mailto address whose body query holds the link, with nothing in the path.
        const QUrl mail(opener.given().at(1));
        EXPECT_EQ(mail.scheme(), u"mailto"_s);
        EXPECT_EQ(QUrlQuery(mail).queryItemValue(u"body"_s, QUrl::FullyDecoded), url);
        EXPECT_TRUE(mail.path().isEmpty()) << "no address and no subject";
        EXPECT_FALSE(RealDialogs::waitForMessageBox(std::chrono::milliseconds(500))) << "both were opened";
    }

    // Suggestions: one request, then "Try another" cycles through them.
    EXPECT_EQ(s->suggestButton()->text(), u"Suggest for me"_s);
    QTest::mouseClick(s->suggestButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s->suggestButton()->text() == u"Try another"_s; }));
    const QList<ShareCopySuggestion> suggestions = s->model().suggestions();
    ASSERT_EQ(suggestions.size(), 3);
    EXPECT_EQ(s->titleField()->text(), suggestions.at(0).title);
    EXPECT_EQ(s->descriptionField()->toPlainText(), suggestions.at(0).description.value_or(QString()));
    // With three suggestions the presses go to the second, then the third, and then wrap back to
    // the first.
    for (int press : {1, 2, 0}) {
        QTest::mouseClick(s->suggestButton(), Qt::LeftButton);
        EXPECT_EQ(s->titleField()->text(), suggestions.at(press).title);
        EXPECT_EQ(s->descriptionField()->toPlainText(), suggestions.at(press).description.value_or(QString()));
    }
    // Cycling reuses the suggestions already fetched: only one suggest request reaches the server.
    EXPECT_EQ(count(u"POST"_s, u"/api/projects/"_s + story.id + u"/suggest"_s), 1);

    // Save sends the fields as typed and shows what the server stored.
    EXPECT_TRUE(s->saveButton()->isVisible());
    type(s->titleField(), u"Lake Bled"_s);
    // The trailing newline counts as an edit and is sent as it stands; only spaces and tabs are
    // trimmed when edits are compared.
    s->descriptionField()->setPlainText(u"From above.\n"_s);
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    // Save hides once the server's stored fields match the edits.
    ASSERT_TRUE(waitUntil([&] { return !s->saveButton()->isVisible(); }));
    const auto patches = server->requests(u"PATCH"_s, u"/api/shares/"_s + s->model().share()->token);
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(patches.first().body).object(),
              (QJsonObject{{"title"_L1, u"Lake Bled"_s}, {"description"_L1, u"From above.\n"_s}}));
    EXPECT_EQ(s->descriptionField()->toPlainText(), u"From above.\n"_s);
    EXPECT_EQ(s->toastView()->message(), u"Share updated"_s);
    // Two reports: the new link, and the link as it was updated by the save.
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.last()->title, u"Lake Bled"_s);

    // Revoke asks first; Cancel sends nothing.
    QTest::mouseClick(s->revokeButton(), Qt::LeftButton);
    ASSERT_NE(s->revokeConfirmation(), nullptr);
    EXPECT_EQ(s->revokeConfirmation()->text(), u"Revoke this link?"_s);
    EXPECT_EQ(s->revokeConfirmation()->informativeText(),
              u"Anyone who has it loses access. Sharing again makes a new link."_s);
    // The confirmation's buttons are found by their object names.
    s->revokeConfirmation()->findChild<QPushButton*>(u"cancelRevoke"_s)->click();
    QTest::qWait(50); // a revocation that must not come: no event to wait for
    const QString revokePath = u"/api/shares/"_s + s->model().share()->token;
    EXPECT_EQ(count(u"DELETE"_s, revokePath), 0);
    // The confirmation has to close before Revoke can open a new one.
    ASSERT_TRUE(waitUntil([&] { return s->revokeConfirmation() == nullptr; }));
    QTest::mouseClick(s->revokeButton(), Qt::LeftButton);
    s->revokeConfirmation()->findChild<QPushButton*>(u"confirmRevoke"_s)->click();
    // A confirmed revoke closes the sheet, sends one DELETE, reports the link as gone, and leaves
    // the server with no links.
    ASSERT_TRUE(waitUntil([&] { return !s->isVisible(); }));
    EXPECT_EQ(count(u"DELETE"_s, revokePath), 1);
    ASSERT_EQ(reports.size(), 3);
    EXPECT_FALSE(reports.last().has_value());
    EXPECT_TRUE(runTask(client()->fetchShares()).isEmpty());
}

// No program took the link: an opener that says so (xdg-open's 3 for "no method available", after a while as on a
// busy desktop) or none at all. Each command of the real menu tells the pilot and offers the link to copy.
TEST_F(ShareSheetTest, WhenNoProgramTakesTheLinkEachShareCommandOffersToCopyIt)
{
    auto s = sheet();
    s->show();
    s->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.get()));
    ASSERT_TRUE(loaded(*s));
    const QString url = s->model().share()->url;

    // opener is the exit code of the fake opener, or none for no opener program; pause is its
    // delay before it ends.
    struct Case {
        std::optional<int> opener;
        int pause;
        QString command, message;
    } const cases[] = {
        {3, 0, u"Open in Browser"_s, u"No web browser opened the link. Copy it to open it elsewhere."_s},
        {3, 3, u"Send by E-mail"_s, u"No mail program opened the message. Copy the link to send it yourself."_s},
        {std::nullopt, 0, u"Open in Browser"_s, u"No web browser opened the link. Copy it to open it elsewhere."_s},
        {std::nullopt, 0, u"Send by E-mail"_s,
         u"No mail program opened the message. Copy the link to send it yourself."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.command + (c.opener ? u" with a failing opener"_s : u" without an opener"_s)).toStdString());
        TestSupport::FakeOpener opener(c.opener, c.pause);
        // The clipboard is cleared so that Copy Link can't pass on a copy left from an earlier
        // case.
        QGuiApplication::clipboard()->clear();
        // The toast from the previous case has to be gone, so the "Link copied" seen below belongs
        // to this case.
        ASSERT_TRUE(waitUntil([&] { return s->toastView()->message().isEmpty(); })) << "the last case's toast gone";
        QMenu* menu = TestSupport::clickForMenu(s->shareButton());
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(TestSupport::clickMenuItem(menu, c.command));
        QMessageBox* told = RealDialogs::waitForMessageBox(std::chrono::seconds(15));
        ASSERT_TRUE(told);
        // Without an opener program nothing is handed over, yet the pilot is still told.
        EXPECT_EQ(opener.given().size(), c.opener ? 1 : 0);
        EXPECT_EQ(told->windowTitle(), c.command);
        EXPECT_EQ(told->text(), c.message);
        EXPECT_EQ(told->informativeText(), url) << "the link itself, to read or select";
        // Recording starts just before the click, so only what the copy announces is counted.
        TestSupport::AccessibleEvents events;
        ASSERT_TRUE(RealDialogs::click(told, u"Copy Link"_s));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), url);
        EXPECT_EQ(s->toastView()->message(), u"Link copied"_s);
        // Heard too: the box that covered the sheet has closed by then.
        EXPECT_EQ(events.announced, QStringList{u"Link copied"_s});
        EXPECT_TRUE(RealDialogs::waitUntilGone<QMessageBox>());
    }
}

// Spaces and tabs around a field don't count as an edit, while a newline, an emptied title or any
// other change does.
TEST_F(ShareSheetTest, UnsavedEditsTrimOnlySpacesAndTabs)
{
    // The link is created and then updated to Lake and Calm, so the stored values the edits are
    // compared with are known.
    ReelShare link =
        runTask(client()->updateShare(runTask(client()->createShare(story.id, u"r1"_s)).token, u"Lake"_s, u"Calm"_s));
    auto s = sheet(link);
    struct Case {
        QString title, desc;
        bool unsaved;
    } const cases[] = {
        {u"Lake"_s, u"Calm"_s, false}, {u" \tLake  "_s, u"Calm\t"_s, false}, {u"Lake"_s, u"Calm\n"_s, true},
        {u""_s, u"Calm"_s, true},      {u"Lake!"_s, u"Calm"_s, true},
    };
    for (const Case& c : cases) {
        // The edits are set on the model directly; the sheet isn't shown, but Save's visibility
        // still follows them.
        s->model().setEditTitle(c.title);
        s->model().setEditDesc(c.desc);
        EXPECT_EQ(s->saveButton()->isVisibleTo(s.get()), c.unsaved)
            << c.title.toStdString() << "|" << c.desc.toStdString();
    }
}

// A 500 on suggest, on save and on revoke each shows its own toast and keeps the link, the typed
// text and the sheet.
TEST_F(ShareSheetTest, FailuresShowToastsAndKeepTheLink)
{
    auto s = sheet();
    s->show();
    ASSERT_TRUE(loaded(*s));
    const QString token = s->model().share()->token;
    server->on(u"POST"_s, u"/api/projects/"_s + story.id + u"/suggest"_s, ScriptedServer::Answer::withStatus(500));
    server->on(u"PATCH"_s, u"/api/shares/"_s + token, ScriptedServer::Answer::withStatus(500));
    server->on(u"DELETE"_s, u"/api/shares/"_s + token, ScriptedServer::Answer::withStatus(500));
    ASSERT_TRUE(waitUntil([&] { return s->suggestButton()->isVisible(); }));

    QTest::mouseClick(s->suggestButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s->toastView()->message() == u"Couldn’t get suggestions — try again"_s; }));
    EXPECT_EQ(s->suggestButton()->text(), u"Suggest for me"_s);

    type(s->titleField(), u"New"_s);
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s->toastView()->message() == u"Save failed"_s; }));
    EXPECT_TRUE(s->saveButton()->isVisible());
    EXPECT_EQ(s->titleField()->text(), u"New"_s);

    s->model().revoke();
    ASSERT_TRUE(waitUntil([&] { return s->toastView()->message() == u"Revoke failed"_s; }));
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->model().share()->token, token);
    // The only report is the creation's.
    EXPECT_EQ(reports.size(), 1) << "no failure reaches the opener";
    // The last toast clears on its own before the test ends.
    ASSERT_TRUE(waitUntil([&] { return s->toastView()->message().isEmpty(); }));
}

// A save of a link revoked elsewhere reports it as gone and makes a new link, keeping the typed
// title; Save stays visible because the new link doesn't hold that title.
TEST_F(ShareSheetTest, ALinkGoneUnderAnEditIsReplacedKeepingTheTexts)
{
    auto s = sheet();
    s->show();
    ASSERT_TRUE(loaded(*s));
    const QString token = s->model().share()->token;
    runTask(client()->revokeShare(token)); // elsewhere
    type(s->titleField(), u"Kept"_s);
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 3; }));
    EXPECT_FALSE(reports.at(1).has_value());
    ASSERT_TRUE(reports.at(2).has_value());
    EXPECT_NE(reports.at(2)->token, token);
    ASSERT_TRUE(loaded(*s));
    EXPECT_EQ(s->titleField()->text(), u"Kept"_s);
    EXPECT_TRUE(s->saveButton()->isVisible());

    // A revoke of a link already gone ends as a revoke.
    runTask(client()->revokeShare(reports.at(2)->token));
    s->model().revoke();
    ASSERT_TRUE(waitUntil([&] { return !s->isVisible(); }));
    EXPECT_FALSE(reports.last().has_value());
}

TEST_F(ShareSheetTest, WorkSentBeforeClosingStillReports)
{
    // The create was sent; the sheet closes; the opener still learns of the link.
    ScriptedServer::Answer slow = ScriptedServer::Answer::json(
        R"({"token":"t1","url":"http://x/s/t1","projectId":"p","renderId":"r1","views":0,"hearts":0})");
    slow.hold = true;
    server->on(u"POST"_s, sharesPath(), slow);
    auto s = sheet();
    s->show();
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
    // The sheet is closed and destroyed while its create is still held; the answer that comes
    // later still reaches the callback.
    s->reject();
    s.reset();
    server->releaseAll();
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports.first()->token, u"t1"_s);

    // A sheet closed before its read of the links ends makes no link.
    ScriptedServer::Answer slowList = ScriptedServer::Answer::json(R"({"shares":[]})");
    slowList.hold = true;
    server->on(u"GET"_s, u"/api/shares"_s, slowList);
    auto closing = sheet();
    closing->show();
    ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
    closing->reject();
    server->releaseAll();
    QTest::qWait(200); // a link that must not come: no event to wait for
    EXPECT_EQ(count(u"POST"_s, sharesPath()), 1);
}

// The account answer here leads the sheet to show no suggestions, and a url that is no address
// hides Share…, though Copy still copies the text as it is.
TEST_F(ShareSheetTest, AccountsWithoutSuggestionsAndOddLinks)
{
    server->on(u"GET"_s, u"/api/me"_s, ScriptedServer::Answer::json(R"({"id":1,"email":"a@b","admin":false})"));
    server->on(u"GET"_s, u"/api/shares"_s,
               ScriptedServer::Answer::json(
                   QJsonDocument(QJsonObject{{"shares"_L1, QJsonArray{QJsonObject{{"token"_L1, u"t1"_s},
                                                                                  {"url"_L1, u"not a link"_s},
                                                                                  {"projectId"_L1, story.id},
                                                                                  {"renderId"_L1, u"r1"_s},
                                                                                  {"views"_L1, 12},
                                                                                  {"hearts"_L1, 1}}}}})
                       .toJson()));
    auto s = sheet();
    s->show();
    ASSERT_TRUE(loaded(*s));
    ASSERT_TRUE(waitUntil([&] { return count(u"GET"_s, u"/api/me"_s) == 1; }));
    QTest::qWait(50); // the answer lands, and a button that must not appear: no event to wait for
    EXPECT_FALSE(s->suggestButton()->isVisible());
    EXPECT_FALSE(s->shareButton()->isVisible()) << "no Share… for text that is no address";
    EXPECT_EQ(s->countsLabel()->text(), u"12 views · 1 ❤"_s);
    QTest::mouseClick(s->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"not a link"_s);
}

// The link box is as tall as its link: one line for a link that fits, two for one that wraps, following the
// sheet's width; no more room under the text than a line.
TEST_F(ShareSheetTest, TheLinkBoxIsAsTallAsItsLink)
{
    // A sheet showing the server's link with this address, at the width of the screenshots.
    const auto open = [&](const QString& url) {
        // Each call makes the server list a single link with the given url.
        server->on(u"GET"_s, u"/api/shares"_s,
                   ScriptedServer::Answer::json(
                       QJsonDocument(QJsonObject{{"shares"_L1, QJsonArray{QJsonObject{{"token"_L1, u"t1"_s},
                                                                                      {"url"_L1, url},
                                                                                      {"projectId"_L1, story.id},
                                                                                      {"renderId"_L1, u"r1"_s},
                                                                                      {"views"_L1, 0},
                                                                                      {"hearts"_L1, 0}}}}})
                           .toJson()));
        auto made = sheet();
        // 560 by 640 is the size used for the screenshots below.
        made->resize(560, 640);
        made->show();
        EXPECT_TRUE(loaded(*made));
        // Lets the layout settle, so the box's height follows its text.
        QApplication::processEvents();
        EXPECT_EQ(made->linkBox()->toPlainText(), url);
        return made;
    };
    // The text's last line as the box shows it.
    const auto lastLine = [](QPlainTextEdit* box) {
        QTextCursor end(box->document());
        end.movePosition(QTextCursor::End);
        return box->cursorRect(end);
    };
    auto s = open(server->baseUrl() + u"/s/t1"_s);
    QPlainTextEdit* box = s->linkBox();
    // One line's spacing in the box's font is the unit the heights are measured in.
    const int line = QFontMetrics(box->font()).lineSpacing();
    QRect last = lastLine(box);
    EXPECT_LT(last.top(), line) << "a short link is one line";
    EXPECT_TRUE(box->viewport()->rect().contains(last));
    EXPECT_LT(box->viewport()->height() - last.bottom(), line) << "no room for a second line";
    const int oneLine = box->height();

    // At 560 wide, 90 extra characters wrap onto a second line, and the box grows by exactly one
    // line spacing.
    auto wrapped = open(server->baseUrl() + u"/s/"_s + QString(90, u'x'));
    box = wrapped->linkBox();
    last = lastLine(box);
    EXPECT_GE(last.top(), line) << "a long link wraps";
    EXPECT_TRUE(box->viewport()->rect().contains(last));
    EXPECT_EQ(box->height(), oneLine + line);

    // Wide enough for the whole link: one line again.
    wrapped->resize(1100, 640);
    QApplication::processEvents();
    EXPECT_EQ(box->height(), oneLine);
    EXPECT_LT(lastLine(box).top(), line);
}

// With no views the line reads "Not viewed yet", otherwise the views with "view" or "views"; any
// hearts are added after " · " with a heart sign.
TEST(ShareCountsTest, CountsLine)
{
    const struct {
        qint64 views, hearts;
        QString line;
    } cases[] = {
        {0, 0, u"Not viewed yet"_s},
        {1, 0, u"1 view"_s},
        {7, 0, u"7 views"_s},
        {1, 3, u"1 view · 3 \u2764"_s},
        {0, 2, u"Not viewed yet · 2 \u2764"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareReelModel::countsLine(c.views, c.hearts), c.line);
}

// Each callback takes a Theme and makes a fresh sheet on every call; release hands saveScreenshots
// the raw pointer.
TEST_F(ShareSheetTest, Screenshots)
{
    const QSize size(560, 640);
    TestSupport::saveScreenshots(u"output"_s, u"share-sheet-loaded"_s, size, [&](const Theme&) {
        auto* s = sheet().release();
        s->show();
        EXPECT_TRUE(loaded(*s));
        EXPECT_TRUE(waitUntil([&] { return s->suggestButton()->isVisible(); }));
        s->titleField()->setText(u"Lake Bled from above"_s);
        // The field and the model's edit are given the same title, so both agree in the picture.
        s->model().setEditTitle(u"Lake Bled from above"_s);
        s->model().flash(u"Link copied"_s);
        return s;
    });
    // With a 501 on create and an empty list of links, each sheet tries to make a link and ends on
    // the failed page.
    server->on(u"POST"_s, sharesPath(), ScriptedServer::Answer::withStatus(501));
    server->on(u"GET"_s, u"/api/shares"_s, ScriptedServer::Answer::json(R"({"shares":[]})"));
    TestSupport::saveScreenshots(u"output"_s, u"share-sheet-failed"_s, size, [&](const Theme&) {
        auto* s = sheet().release();
        s->show();
        EXPECT_TRUE(waitUntil([&] { return s->page() == ShareReelSheet::Page::failed; }));
        return s;
    });
    // The sheet is returned without any wait, so it is pictured before an answer arrives.
    TestSupport::saveScreenshots(u"output"_s, u"share-sheet-creating"_s, size,
                                 [&](const Theme&) { return sheet().release(); });
}

} // namespace
