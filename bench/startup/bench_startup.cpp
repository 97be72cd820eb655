// startup_login/ours against startup_login/qt_widgets: the time from starting the process
// until its first window is exposed on the offscreen platform, measured the same way for
// both (a probe in each program prints when that happens). The client starts with empty
// settings of its own, as on a first run; "peak_rss_kb" is its peak resident memory then.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Runs the program until it reports its window; answers the peak memory it reported.
long runOnce(const QString &program, const QProcessEnvironment &env, benchmark::State &state)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(program);
    QElapsedTimer timer;
    timer.start();
    p.start();
    QByteArray out;
    while (!out.contains('\n')) {
        if (!p.waitForReadyRead(30000)) {
            state.SkipWithError("the program did not report its window");
            p.kill();
            p.waitForFinished();
            return 0;
        }
        out += p.readAllStandardOutput();
    }
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    p.waitForFinished(10000);
    const QList<QByteArray> parts = out.trimmed().split(' ');
    return parts.value(0) == "exposed" ? parts.value(1).toLong() : 0;
}

QProcessEnvironment environment(const QTemporaryDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QLN_STARTUP_PROBE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QLN_REGISTRY_DIR"), dir.filePath(QStringLiteral("settings")));
    env.insert(QStringLiteral("QLN_DATA_DIR"), dir.filePath(QStringLiteral("data")));
    return env;
}

void startup(benchmark::State &state, const char *program)
{
    QTemporaryDir dir;
    long peak = 0;
    for (auto _ : state)
        peak = runOnce(QString::fromLocal8Bit(program), environment(dir), state);
    state.counters["peak_rss_kb"] = double(peak);
}

void BM_StartupOurs(benchmark::State &state)
{
    startup(state, QLN_CLIENT);
}

void BM_StartupBare(benchmark::State &state)
{
    startup(state, QLN_BARE);
}

BENCHMARK(BM_StartupOurs)->Name("startup_login/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartupBare)->Name("startup_login/qt_widgets")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
