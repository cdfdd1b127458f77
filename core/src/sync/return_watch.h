#pragma once
// The user coming back after a quiet spell: the first key press, click or touch after at
// least `quietSpell` without any asks the engine for a run if its last one is stale
// (`SyncEngine::syncIfStale`), as a window that opens or a program that resumes does. A
// desktop window that stays active while its user is away is thus brought up to date when
// they return: holds that ended meanwhile, other devices' changes.

#include <QDateTime>
#include <QObject>
#include <chrono>
#include <optional>

namespace kit {

class Clock;
class SyncEngine;

class ReturnWatch : public QObject {
public:
    static constexpr std::chrono::seconds quietSpell{120};

    // Watches the input of the whole application.
    ReturnWatch(SyncEngine& engine, Clock& clock, QObject* parent = nullptr);

    // Tells the watch of one input of the user, now.
    void userInput();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SyncEngine& engine_;
    Clock& clock_;
    QDateTime lastInput_;
};

} // namespace kit
