#pragma once

// This test program run again as a child process, for cases that need a
// process of their own: quitting, another network namespace.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

namespace aktenhort::test {

struct ChildRun {
    bool started = false;
    bool ended = false; // normally, with exit code 0
    QByteArray output;
    QByteArray errors;
    qint64 milliseconds = 0; // from start to end
};

// Runs the program with arguments, started through launcher (a program and
// its arguments) when one is given; waits at most a minute and a half.
inline ChildRun runChild(const QStringList &arguments, QStringList launcher = {})
{
    ChildRun run;
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    launcher << QCoreApplication::applicationFilePath() << arguments;
    child.start(launcher.takeFirst(), launcher);
    run.started = child.waitForStarted();
    if (!run.started)
        return run;
    const bool ended =
        QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 90000);
    run.milliseconds = timer.elapsed();
    run.ended = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    child.kill();
    child.waitForFinished();
    run.output = child.readAllStandardOutput();
    run.errors = child.readAllStandardError();
    return run;
}

} // namespace aktenhort::test
