// A stop signal during a rebuild in the index management window, under an X server of
// its own: the program runs through quillmere_main() on the xcb platform over an
// installation whose "indexer" is a script that builds until it is killed. The window is
// opened and a rebuild started from inside the event loop; then SIGTERM (and, in a second
// run, SIGINT) arrives. No question is asked (the scripted sink expects none), the
// builder is stopped, and quillmere_main() returns 0 well within the 3 s after which the
// program would end itself. A screenshot of the running build is saved.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "desktop/app.h"
#include "desktop/forms/env_fulltext_form.h"
#include "desktop/main_form.h"
#include "desktop/messages.h"
#include "desktop/tests/e2e/e2e_install.h"
#include "desktop/text_ids.h"
#include "testsupport/test_processes.h"
#include "testsupport/xvfb_server.h"

using namespace qm;

namespace {

TEST(DesktopStop, SignalDuringARebuildEndsTheProgramWithoutAsking) {
  test::XvfbServer server;
  if (!server.start()) {
    if (!server.installed()) GTEST_SKIP() << server.error();
    FAIL() << server.error();
  }
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    e2e::Installation inst;
    // The builder that never ends on its own: it notes its process id and sleeps.
    std::remove((inst / "indexer").c_str());
    test::write_file(inst / "indexer", "#!/bin/sh\necho $$ > " + (inst / "builder.pid") +
                                           "\nprintf '1 Reading\\r\\n'\nexec sleep 60\n");
    chmod((inst / "indexer").c_str(), 0755);
    const std::string work = inst / "work";
    mkdir(work.c_str(), 0755);
    test::write_file(inst / "vesprin.ini", test::read_file(inst / "vesprin.ini") +
                                               "[INDEX]\n1=1\n[DB-1]\nDescription=Slow\nHtmlDir=" +
                                               inst.docs() + "\nWorkDir=" + work + "/\n");

    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    ScriptedMessageSink sink;  // no message is expected: any question fails the test
    DesktopStartHooks hooks;
    hooks.sink = &sink;
    pid_t builder = 0;
    qint64 ended_after_ms = -1;
    QElapsedTimer since_signal;
    hooks.on_window = [&](TMainForm& form) {
      QTimer::singleShot(0, [&] {
        // The window's own command opens the index management window (modal).
        QTimer::singleShot(0, [&] {
          auto* env = qobject_cast<TEnvFullTextForm*>(QApplication::activeModalWidget());
          ASSERT_NE(env, nullptr);
          env->row_of(1)->setCheckState(0, Qt::Checked);
          env->btnReBuildClick();
          ASSERT_TRUE(QTest::qWaitFor([&] { return !test::read_file(inst / "builder.pid").empty(); }, 20000));
          builder = pid_t(std::stol(test::read_file(inst / "builder.pid")));
          QTest::qWait(300);
          for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->repaint();
          QApplication::processEvents();
          const QString shot =
              QString::fromStdString(e2e::screenshot_dir() + "stop-during-rebuild.png");
          EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(shot, "PNG"));
          since_signal.start();
          kill(getpid(), sig);
        });
        form.btnIndexClick();
        ended_after_ms = since_signal.isValid() ? since_signal.elapsed() : -1;
      });
    };
    std::string argv0 = inst / "quillmere";
    char* argv[] = {argv0.data(), nullptr};
    const int code = quillmere_main(1, argv, &hooks);
    const qint64 total_ms = since_signal.isValid() ? since_signal.elapsed() : -1;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(sink.failures(), "");
    ASSERT_GT(builder, 0);
    EXPECT_TRUE(test::wait_stopped(builder));
    EXPECT_GE(ended_after_ms, 0);
    EXPECT_LT(total_ms, 3000) << "the program ended " << total_ms << " ms after the signal";
    std::printf("signal %d: window closed after %lld ms, program after %lld ms\n", sig,
                static_cast<long long>(ended_after_ms), static_cast<long long>(total_ms));
  }
  EXPECT_TRUE(server.stop());
}

}  // namespace
