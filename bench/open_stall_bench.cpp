// The window's longest stall while documents are opened: the main window (offscreen) opens
// 20 text documents of its hit list in a row through its Open command, with a stand-in
// opener that stays a while before it ends (as xdg-open does while it looks for a program),
// and a 1 ms timer measures the longest time the window thread went without handling
// events (beside the same timer with nothing to do, the machine's own noise, and the
// longest time one Open command took on the window thread). For comparison the same 20 opens are then made as the window made them before,
// waiting on the window thread for the opener (ShellOpener::open). Prints both longest
// stalls and the total time. Plain program (no Google Benchmark); builds on the main window
// (desktop/main_form.h) and platform/shell_open.h.
//   open_stall_bench [--docs N] [--opener-ms MS] [--opener PATH]
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/strings.h"
#include "desktop/app.h"
#include "desktop/hit_list_model.h"
#include "desktop/main_form.h"
#include "desktop/messages.h"
#include "platform/shell_open.h"

namespace fs = std::filesystem;

namespace {

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Runs the event loop until done() holds, calling step at each stride; gives the longest
// gap between two ticks of a 1 ms timer.
double longest_stall_ms(const std::function<void(int)>& step, int steps, int stride_ms,
                        const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  qint64 worst = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    worst = std::max(worst, now - last);
    last = now;
  });
  ticker.start(1);
  int next = 0;
  QTimer stepper;
  QObject::connect(&stepper, &QTimer::timeout, [&] {
    if (next < steps) step(next++);
  });
  stepper.start(stride_ms);
  while (next < steps || !done()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  return double(worst) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  int documents = 20;
  int opener_ms = 300;
  std::string opener;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--docs") documents = std::max(1, std::atoi(argv[++i]));
    else if (a == "--opener-ms") opener_ms = std::max(0, std::atoi(argv[++i]));
    else if (a == "--opener") opener = argv[++i];
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  std::string dir = (fs::temp_directory_path() / "qm-open-stall-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  dir += "/";
  const std::string dist = std::string(QM_DIST_DIR) + "/";
  for (const char* name : {"quillmere.rcc", "vesprin.htm"}) fs::create_symlink(dist + name, dir + name);
  fs::create_directories(dir + "docs");
  fs::create_directories(dir + "db");
  write(dir + "vesprin.ini", "[VESPRIN]\nA=1\n[INDEX]\n1=1\n[DB-1]\nDescription=Notes\nWorkDir=" + dir +
                                 "db/\nHtmlDir=" + dir + "docs/\n");
  if (opener.empty()) {
    opener = dir + "opener";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", opener_ms / 1000.0);
    write(opener, std::string("#!/bin/sh\nsleep ") + seconds + "\n");
    chmod(opener.c_str(), 0755);
  }
  std::vector<qm::HitRow> rows;
  for (int i = 0; i < documents; ++i) {
    const std::string name = "note" + std::to_string(i) + ".txt";
    write(dir + "docs/" + name, "A cup of tea.\n");
    qm::HitRow row;
    row.caption = std::to_string(i + 1);
    row.sub[qm::kSubName] = name;
    row.sub[qm::kSubTitle] = name;
    row.database_id = 1;
    rows.push_back(row);
  }

  qm::ScriptedMessageSink sink;  // any message at all is a failure of the run
  qm::message_set_sink(&sink);
  qm::desktop_load_resources(dir, "en");
  auto form = qm::desktop_create_main_window(dir);
  if (!form) return std::fprintf(stderr, "open_stall_bench: no main window\n"), 1;
  qm::ShellOpener shell(opener, 5000);
  form->set_shell_opener(&shell);
  form->show();
  form->hits()->set_rows(rows);
  QApplication::processEvents();

  // The machine's own noise: the same timer with nothing to do for as long.
  const double idle_ms = longest_stall_ms([](int) {}, documents, 20, [] { return true; });

  QElapsedTimer total;
  total.start();
  double longest_call = 0, longest_select = 0;
  // As a user does it: a click selects the row (and the preview shows it), the next
  // event, 20 ms later, opens it.
  const double window_ms = longest_stall_ms(
      [&](int step) {
        QElapsedTimer call;
        call.start();
        if (step % 2 == 0) {
          form->ListView1->selectionModel()->select(form->hits()->index(step / 2, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
          longest_select = std::max(longest_select, double(call.nsecsElapsed()) / 1e6);
        } else {
          form->OpenDocument();
          longest_call = std::max(longest_call, double(call.nsecsElapsed()) / 1e6);
        }
      },
      2 * documents, 20, [&] { return form->shells_running() == 0; });
  const double window_total = double(total.elapsed());

  total.restart();
  const double waiting_ms = longest_stall_ms(
      [&](int i) { shell.open(dir + "docs/note" + std::to_string(i) + ".txt"); }, documents, 20,
      [] { return true; });
  const double waiting_total = double(total.elapsed());

  std::printf("opener %s, %d documents opened in a row, one every 20 ms\n", opener.c_str(), documents);
  std::printf("event loop with nothing to do (the machine's noise):    longest stall %.1f ms\n", idle_ms);
  std::printf("window's Open command (opener off the window thread): longest stall %.1f ms, all ended after %.0f ms;"
              " longest Open command %.1f ms, longest selection (its preview) %.1f ms\n",
              window_ms, window_total, longest_call, longest_select);
  std::printf("opener waited for on the window thread (as before):   longest stall %.1f ms, all ended after %.0f ms\n",
              waiting_ms, waiting_total);
  if (!sink.failures().empty()) std::printf("messages: %s\n", sink.failures().c_str());
  form.reset();
  qm::message_set_sink(nullptr);
  fs::remove_all(dir);
  return 0;
}
