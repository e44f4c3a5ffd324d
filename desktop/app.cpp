// The desktop program (see app.h). The program directory is the directory of argv[0]
// made absolute (not Qt's application directory, which resolves links to the binary). The common
// library follows the desktop's rules where the desktop's code asks for them (the
// catalogue's configuration, common/profile.h); its failures are written to standard
// error and the program goes on.
#include "desktop/app.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QResource>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/strings.h"
#include "desktop/forms/welcome_form.h"
#include "desktop/main_form.h"
#include "desktop/message_box.h"
#include "desktop/messages.h"
#include "desktop/text_ids.h"
#include "desktop/texts.h"
#include "platform/paths.h"

namespace qm {
namespace {

// Kept process-wide: a signal handler reaches nothing else, and the program stops once.
int g_signal_pipe[2] = {-1, -1};
volatile sig_atomic_t g_stop_signalled = 0;  // the first stop signal's number
bool g_stopping = false;
// Kept: the one language of the program's windows and texts, chosen at start.
std::string g_language = "en";

// The first signal writes a byte that the event loop picks up; a second one, while the
// first is still being carried out, ends the program at once.
void on_stop_signal(int sig) {
  if (g_stop_signalled) _exit(128 + sig);
  g_stop_signalled = sig;
  const char c = 1;
  [[maybe_unused]] ssize_t n = write(g_signal_pipe[1], &c, 1);
}

// Every modal window open (a message box, a dialog, the wizard) is closed, innermost
// first, so the loops they run return.
void close_modal_windows() {
  for (int guard = 0; guard < 32; ++guard) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    if (modal->isVisible()) modal->hide();
  }
}

// SIGTERM and SIGINT end the program at any time: the modal windows open are closed, the
// main window is closed as its Close command does (history and layout are stored), and
// every event loop ends. Should anything still hold the program after that (a window
// opened by code that ran on), it ends a little later regardless.
void install_stop_signals(TMainForm* form) {
  // A program run that follows an earlier one in the same process starts unstopped.
  for (int& fd : g_signal_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  g_stop_signalled = 0;
  g_stopping = false;
  if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, form);
  QObject::connect(notifier, &QSocketNotifier::activated, form, [form] {
    char buffer[16];
    while (read(g_signal_pipe[0], buffer, sizeof buffer) > 0) {
    }
    if (g_stopping) return;
    g_stopping = true;
    // The fallback runs first, so nothing the closing does (a build being stopped) can
    // hold it off.
    auto* last = new QTimer(qApp);
    last->setSingleShot(true);
    QObject::connect(last, &QTimer::timeout, [] {
      std::fflush(nullptr);
      _exit(128 + int(g_stop_signalled));
    });
    last->start(3000);
    close_modal_windows();
    form->close();
    QCoreApplication::exit(0);
  });
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

std::string language_of_locale() {
  // LC_ALL, LC_MESSAGES and LANG first, as the C library orders them; else Qt's view.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return texts_language_for(v);
  }
  return texts_language_for(QLocale::system().name().toStdString());
}

}  // namespace

bool desktop_stopping() { return g_stopping; }

bool desktop_use_language(const std::string& language) {
  // Kept: Qt installs translators on the process's one application.
  static QTranslator* installed = nullptr;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  // The Chinese texts go with Taiwan's conventions for dates and numbers; English keeps
  // the system's locale.
  const QLocale locale = language == "zh_TW"
                             ? QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan)
                             : QLocale::system();
  QLocale::setDefault(locale);
  if (language == "en") return true;  // Qt's own texts are English
  auto translator = std::make_unique<QTranslator>();
  // "qt_zh_TW.qm" of Qt's translations folder brings qtbase's texts (buttons, dialogs).
  if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    std::fprintf(stderr, "quillmere: Qt's translations for %s are missing (package qt6-translations-l10n)\n",
                 language.c_str());
    return false;
  }
  installed = translator.release();
  QCoreApplication::installTranslator(installed);
  return true;
}

const std::string& desktop_language() { return g_language; }

bool desktop_load_resources(const std::string& program_dir, const std::string& language) {
  // Kept: Qt registers a resource file for the whole process.
  static std::string registered;
  g_language = language;
  const std::string rcc = program_dir + "quillmere.rcc";
  desktop_texts().clear();
  if (registered != rcc) {
    if (!registered.empty())
      QResource::unregisterResource(QFile::decodeName(QByteArray::fromStdString(registered)));
    registered.clear();
    if (!QResource::registerResource(QFile::decodeName(QByteArray::fromStdString(rcc)))) {
      std::fprintf(stderr, "quillmere: cannot read %s: every text is empty\n", rcc.c_str());
      return false;
    }
    registered = rcc;
  }
  QFile table(QString::fromStdString(":/quillmere/strings-" + language + ".tsv"));
  if (!table.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "quillmere: %s has no texts for %s\n", rcc.c_str(), language.c_str());
    return false;
  }
  const QByteArray bytes = table.readAll();
  desktop_texts().parse(std::string_view(bytes.constData(), size_t(bytes.size())));
  return true;
}

QPixmap desktop_picture(const char* name) {
  const std::string& file = desktop_texts().picture(name);
  if (file.empty()) return QPixmap();
  return QPixmap(QString::fromStdString(":/quillmere/" + file));
}

std::unique_ptr<TMainForm> desktop_create_main_window(const std::string& program_dir) {
  auto form = std::make_unique<TMainForm>(program_dir);
  if (!form->FormCreate()) return nullptr;
  return form;
}

bool desktop_catch(const std::function<void()>& body) {
  std::string what;
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown exception";
  }
  std::fprintf(stderr, "quillmere: %s\n", what.c_str());
  // One message, however many events fail while it is shown.
  static bool reporting = false;
  if (!reporting) {
    reporting = true;
    ShowMessageText(load_text(text::kMsgProgramError) + what, text::kCaptionError, kStyleStop);
    reporting = false;
  }
  return false;
}

namespace {
// The application whose event handlers may throw: an exception that no handler caught is
// shown, and the program ends its event loop with code 1.
class DesktopApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    bool handled = false;
    if (!desktop_catch([&] { handled = QApplication::notify(receiver, event); })) QCoreApplication::exit(1);
    return handled;
  }
};
}  // namespace

int quillmere_main(int argc, char** argv, const DesktopStartHooks* hooks) {
  // The folder of the program file, however it was started (by a path, or by a name
  // found through PATH): its texts, configuration and the programs it starts lie there.
  // Absolute, since the searcher and the builder are started by absolute path.
  const char* search_path = std::getenv("PATH");
  const std::string program_dir =
      running_program_dir(argc > 0 && argv[0] ? argv[0] : "", search_path ? search_path : "");

  DesktopApplication app(argc, argv);
  const std::string language = language_of_locale();
  desktop_load_resources(program_dir, language);
  desktop_use_language(language);
  QtMessageSink sink;
  message_set_sink(hooks && hooks->sink ? hooks->sink : &sink);

  auto splash = std::make_unique<TWelcomeForm>();
  splash->show();
  splash->repaint();
  QApplication::processEvents();

  int code = 1;
  // An exception from the start-up or the event loop is shown (over the main window while
  // it stands) before the program ends.
  std::unique_ptr<TMainForm> form;
  desktop_catch([&] {
    form = desktop_create_main_window(program_dir);
    if (!form) return;
    sink.set_parent(form.get());
    form->set_on_first_show([&splash] { splash.reset(); });
    install_stop_signals(form.get());
    if (hooks && hooks->opener) form->set_shell_opener(hooks->opener);
    if (hooks && hooks->on_window) hooks->on_window(*form);
    form->show();
    // A stop asked for during the first showing (its question) ends the program here.
    code = desktop_stopping() ? 0 : app.exec();
  });
  form.reset();
  message_set_sink(nullptr);
  return code;
}

}  // namespace qm
