// The preview over the text browser (see preview_pane.h).
#include "desktop/preview_pane.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTextDocument>

#include "desktop/big5_qt.h"
#include "desktop/search/full_view.h"

namespace qm {

PreviewPane::PreviewPane(QTextBrowser* browser, QObject* parent)
    : QObject(parent), browser_(browser) {
  // Clicked links reach follow instead of the browser navigating by itself.
  browser_->setOpenLinks(false);
  browser_->setOpenExternalLinks(false);
  connect(browser_, &QTextBrowser::anchorClicked, this, &PreviewPane::follow);
}

QUrl PreviewPane::base() const { return browser_->document()->baseUrl(); }

void PreviewPane::clear() {
  shown_file_.clear();
  browser_->clear();
}

bool PreviewPane::show_file(const std::string& path) {
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  QFile file(name);
  // An unreadable file empties the pane and forgets the file that was shown.
  if (!file.open(QIODevice::ReadOnly)) {
    clear();
    return false;
  }
  const QByteArray bytes = file.readAll();
  std::string page(bytes.constData(), size_t(bytes.size()));
  QUrl base = QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath());
  const std::string reference = PageBaseReference(page);
  // A base reference inside the page replaces the file's own location as the base, and it is
  // removed from the page before display.
  if (!reference.empty()) {
    base = QUrl::fromEncoded(QByteArray::fromStdString(reference));
    page = PageWithoutBase(std::move(page));
  }
  show_page(page, base);
  // Set after show_page, because show_page clears shown_file_.
  shown_file_ = path;
  return true;
}

void PreviewPane::show_page(const std::string& big5, const QUrl& base) {
  shown_file_.clear();
  QTextDocument* doc = browser_->document();
  doc->setBaseUrl(base);
  // Local pictures and style sheets are found beside the document.
  if (base.isLocalFile())
    browser_->setSearchPaths({QFileInfo(base.toLocalFile()).absolutePath()});
  browser_->setHtml(big5_to_qstring(big5));
  doc->setBaseUrl(base);
}

void PreviewPane::follow(const QUrl& link) {
  // A link that is only a fragment scrolls within the page already shown.
  if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
    browser_->scrollToAnchor(link.fragment());
    return;
  }
  if (link == QUrl(QString::fromLatin1(kResultListAddress))) {
    // The result-list address calls back_ when one is set and otherwise does nothing.
    if (back_) back_();
    return;
  }
  // Relative links resolve against the base, which is the page's base reference when it had one.
  const QUrl target = base().resolved(link);
  if (target.isLocalFile()) {
    const QString path = target.toLocalFile();
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Only an existing local file whose suffix is htm or html, in any case, opens in the pane and
    // then scrolls to its fragment. Every other target goes to opener_, if one is set.
    if ((suffix == QLatin1String("htm") || suffix == QLatin1String("html")) && QFileInfo(path).isFile()) {
      show_file(QFile::encodeName(path).toStdString());
      if (target.hasFragment()) browser_->scrollToAnchor(target.fragment());
      return;
    }
  }
  if (opener_) opener_(target);
}

}  // namespace qm
