#pragma once

#include "AppUnderTest.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <random>

// Drives the whole application with a pseudo-random sequence of pilot actions drawn from a seed, and checks
// after every action that nothing has gone wrong: no Qt warning of the kinds that mean a fault, no URL that
// leaves the machine, the session still signed in (so that the steps reach the signed-in screens), and a library
// on the server that still reads. A crash or a sanitizer report ends the
// process; the last logged step names it. Each action is logged as "explore seed S step N: …" before it runs,
// so a failure replays exactly with the same seed and number of steps.
//
// Everything is driven from a timer, never from a loop that waits: a menu or a dialog the application opens in a
// nested event loop gets the next actions like any other window.
struct ExploreWeights {
    int card = 12; // a card of a grid (flights, clips, stories), clicked or right-clicked
    int click = 40;
    int key = 18;
    int drag = 8;
    int wheel = 5;
    int resize = 4;
    int theme = 2;
    int library = 5; // a change behind the application's back, then usually a reload
};

class Explorer : public QObject {
    Q_OBJECT
public:
    Explorer(TestSupport::AppUnderTest& app, quint32 seed, int steps, ExploreWeights weights = {});
    ~Explorer() override;

    // Runs every step, or until the first fault; returns the fault, or an empty text.
    QString run();
    int stepsDone() const { return m_step; }
    // Whether the walk leaves `widget` alone, by mouse and by key.
    static bool avoids(const QWidget* widget);

private:
    void tick();
    void act();
    void check();
    void log(const QString& what) const;

    QList<QWidget*> windows() const;
    QWidget* pickWindow();
    QList<QWidget*> targets(QWidget* window, bool anyLeaf) const;

    void press(QWidget* widget, Qt::MouseButton button, QPoint at, bool twice = false);
    void actOnPopup(QWidget* popup);
    void actOnDialog(QWidget* dialog);
    void card(QWidget* window);
    void click(QWidget* window);
    void key(QWidget* window);
    void drag(QWidget* window);
    void wheel(QWidget* window);
    void resize(QWidget* window);
    void theme();
    void changeLibrary();

    int roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(int percent) { return roll(100) < percent; }
    QPoint somewhere(const QWidget* widget)
    {
        return {roll(qMax(1, widget->width())), roll(qMax(1, widget->height()))};
    }
    static QString describe(const QWidget* widget);

    static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

    TestSupport::AppUnderTest& m_app;
    quint32 m_seed;
    int m_steps;
    ExploreWeights m_weights;
    std::mt19937 m_random;
    int m_step = 0;
    QString m_fault;
    bool m_finished = false;
    QTimer m_timer;
    QNetworkAccessManager m_network;
    QStringList m_faultMessages;
    QtMessageHandler m_previousHandler = nullptr;
    int m_libraryChanges = 0;
    bool m_wasSignedIn = false;
};
