/*
 * Registers three asynchronous bridge commands: a save dialog, an open dialog and printing the
 * calling window's page to PDF. Each handler runs off the main thread, posts its real work to the
 * main thread with QMetaObject::invokeMethod, and blocks on a promise until that work answers. The
 * two dialog lambdas share a last-chosen folder and an "open" flag, touched only on the main
 * thread. The flag refuses a second dialog while one is running. The filters argument is checked
 * by fileFiltersFromJson before anything is posted, and SaveDialog uses it to add the chosen
 * type's extension and to ask before overwriting.
 */
#include "save_commands.h"

#include "../notify/notify.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWebEnginePage>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>

namespace nuvra::app {

namespace {

using bridge::Args;
using bridge::ArgType;
using bridge::CallContext;
using bridge::CommandResult;
using bridge::ThreadKind;

// Printing a long report with software rendering takes seconds; a page that never answers
// must not hold a worker for ever.
constexpr std::chrono::seconds kPrintTimeout{90};

// Builds one entry of Qt's filter list, for example name "Planilha CSV" with extensions csv and
// txt gives "Planilha CSV (*.csv *.txt)". A filter with no extensions becomes "Planilha CSV (*)"
// and matches every file.
QString nameFilter(const FileFilter& f) {
  QStringList patterns;
  for (const QString& ext : f.extensions) patterns << QStringLiteral("*.") + ext;
  if (patterns.isEmpty()) patterns << QStringLiteral("*");
  return QStringLiteral("%1 (%2)").arg(f.name, patterns.join(' '));
}

// Qt's own dialog rather than the desktop's: it looks the same everywhere, speaks our
// language through its labels, and tests can type into it.
class SaveDialog : public QFileDialog {
 public:
  // The name filters are built in the same order as filters_, so a position in `names` is also a
  // position in filters_. This is what lets the filterSelected handler turn the chosen label back
  // into an index.
  SaveDialog(QWidget* parent, const QString& title, std::vector<FileFilter> filters)
      : QFileDialog(parent, title), filters_(std::move(filters)) {
    setOption(QFileDialog::DontUseNativeDialog);
    // Asked below in Portuguese: the toolkit's own question comes in English.
    setOption(QFileDialog::DontConfirmOverwrite);
    setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, which a save needs.
    setFileMode(QFileDialog::AnyFile);
    // WindowModal blocks only the parent window, not the whole application.
    setWindowModality(Qt::WindowModal);
    setLabelText(QFileDialog::LookIn, QStringLiteral("Pasta:"));
    setLabelText(QFileDialog::FileName, QStringLiteral("Nome do arquivo:"));
    setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    setLabelText(QFileDialog::Accept, QStringLiteral("Salvar"));
    setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    QStringList names;
    for (const FileFilter& f : filters_) names << nameFilter(f);
    // With filters, the first one is applied at once, so current_ and the default suffix are set
    // before the user touches the type list. With none, current_ stays -1 and chosenPath returns
    // the typed path unchanged.
    if (!names.isEmpty()) {
      setNameFilters(names);
      useFilter(0);
      // indexOf yields -1 for a label not in the list, which useFilter ignores and leaves the
      // previous choice.
      connect(this, &QFileDialog::filterSelected, this,
              [this, names](const QString& chosen) { useFilter(int(names.indexOf(chosen))); });
    }
  }

  // The file the user chose, with the chosen type's extension when they typed none.
  QString chosenPath() const {
    // value(0) gives an empty string when nothing is selected; that empty string passes straight
    // through.
    const QString path = selectedFiles().value(0);
    if (path.isEmpty() || current_ < 0) return path;
    // For example, "relatorio" with a CSV filter becomes "relatorio.csv", while "relatorio.txt" is
    // kept as typed.
    return withDefaultExtension(path, filters_[size_t(current_)]);
  }

 protected:
  // The overwrite question lives here because the toolkit's own is turned off. It is asked about
  // chosenPath, extension included, so typing "relatorio" asks when "relatorio.csv" exists.
  // Returning without calling the base class keeps the dialog open for another name.
  void accept() override {
    const QFileInfo info(chosenPath());
    if (info.exists() && !info.isDir()) {
      QMessageBox box(QMessageBox::Question, windowTitle(),
                      QStringLiteral("“%1” já existe. Substituir?").arg(info.fileName()), QMessageBox::NoButton, this);
      QPushButton* replace = box.addButton(QStringLiteral("Substituir"), QMessageBox::AcceptRole);
      // Cancel is the default button, so Enter does not replace. Any answer other than Substituir,
      // including closing the box, leaves the dialog open.
      box.setDefaultButton(box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole));
      box.exec();
      if (box.clickedButton() != replace) return;
    }
    QFileDialog::accept();
  }

 private:
  // The bounds check absorbs the -1 that indexOf gives for an unknown label. The default suffix is
  // the filter's first extension, or empty when it has none.
  void useFilter(int index) {
    if (index < 0 || size_t(index) >= filters_.size()) return;
    current_ = index;
    setDefaultSuffix(filters_[size_t(index)].extensions.value(0));
  }

  // Owned copy of the filters, in the same order as the dialog's type list.
  std::vector<FileFilter> filters_;
  // Index into filters_ of the chosen type; -1 until a valid one is applied.
  int current_ = -1;
};

// Where a dialog opens when the document gives only a file name: the folder chosen last
// in this run, else the user's documents.
QString startFolder(const QString& lastFolder) {
  // A remembered folder that has since vanished is skipped. Next come the documents folder, then
  // home.
  if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir()) return lastFolder;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Steps, in order: refuse a path that notify::unwritablePathReason objects to (for example one
// inside the database folder), print on the main thread, wait at most kPrintTimeout, then write.
// Every failure comes back as a failed CommandResult with a Portuguese message.
CommandResult printToPdf(const QString& path, const QString& window, const QString& dataDir,
                         const std::function<QWebEnginePage*(const QString&)>& pageOf) {
  if (const QString why = notify::unwritablePathReason(path, dataDir); !why.isEmpty())
    return CommandResult::fail(QStringLiteral("Não foi possível salvar o PDF: ") + why);
  // The page lives on the main thread; this worker waits for its answer there.
  auto pdf = std::make_shared<std::promise<std::optional<QByteArray>>>();
  std::future<std::optional<QByteArray>> answer = pdf->get_future();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [pdf, window, pageOf] {
        // The window is looked up by label on the main thread. A closed window gives nullopt,
        // reported below as "a janela foi fechada".
        QWebEnginePage* page = pageOf(window);
        if (!page) {
          pdf->set_value(std::nullopt);
          return;
        }
        // A4 portrait with 12 mm margins on every side.
        const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                             QPageLayout::Millimeter);
        page->printToPdf([pdf](const QByteArray& bytes) { pdf->set_value(bytes); }, a4);
      },
      Qt::QueuedConnection);
  // On timeout the command fails, but the posted work still holds the promise and may fill it
  // later with no reader.
  if (answer.wait_for(kPrintTimeout) != std::future_status::ready)
    return CommandResult::fail(QStringLiteral("Não foi possível gerar o PDF: a página não respondeu a tempo."));
  const std::optional<QByteArray> bytes = answer.get();
  if (!bytes) return CommandResult::fail(QStringLiteral("Não foi possível gerar o PDF: a janela foi fechada."));
  // An empty byte array is how a failed print arrives.
  if (bytes->isEmpty()) return CommandResult::fail(QStringLiteral("Não foi possível gerar o PDF desta página."));
  // Written beside the target and moved into place: a failure leaves the old file whole.
  QSaveFile file(path);
  // The three steps short-circuit, so errorString describes whichever step failed. A short write
  // also counts as a failure, and commit is what moves the finished file into place.
  if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
    return CommandResult::fail(QStringLiteral("Não foi possível salvar o PDF: %1").arg(file.errorString()));
  return CommandResult::ok();
}

}  // namespace

// All or nothing: the first bad item returns an empty list, and the error names its 1-based
// position. On success the error is cleared, so callers test error.isEmpty(). An empty list yields
// no filters and no error.
std::vector<FileFilter> fileFiltersFromJson(const QJsonArray& list, QString* error) {
  // Bare extensions only: "csv" and "tar-gz" pass, while ".csv" and "tar.gz" fail.
  static const QRegularExpression kExtension(QStringLiteral("^[A-Za-z0-9_-]+$"));
  std::vector<FileFilter> filters;
  for (qsizetype i = 0; i < list.size(); ++i) {
    // A non-object item reads as an empty object; the explicit isObject test still rejects it.
    const QJsonObject item = list.at(i).toObject();
    const QJsonValue name = item.value(QStringLiteral("name"));
    const QJsonValue extensions = item.value(QStringLiteral("extensions"));
    FileFilter filter{name.toString().trimmed(), {}};
    // The name is trimmed before the empty test, so a name of spaces fails. An empty extensions
    // array passes and gives a filter that matches all files.
    bool ok = list.at(i).isObject() && name.isString() && !filter.name.isEmpty() && extensions.isArray();
    // A non-array reads as empty here; `ok` is already false in that case.
    for (const QJsonValue& ext : extensions.toArray()) {
      ok = ok && ext.isString() && kExtension.match(ext.toString()).hasMatch();
      filter.extensions << ext.toString();
    }
    if (!ok) {
      *error = QStringLiteral(
                   "O tipo de arquivo %1 da janela de salvar precisa de um nome e de uma lista de extensões "
                   "(só letras e números, sem ponto).")
                   .arg(i + 1);
      return {};
    }
    filters.push_back(std::move(filter));
  }
  error->clear();
  return filters;
}

// The suffix is taken from the file name only. "/a.b/notas" becomes "/a.b/notas.csv", and "notas."
// reuses its trailing dot to give "notas.csv".
QString withDefaultExtension(const QString& path, const FileFilter& filter) {
  if (filter.extensions.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
  QString out = path;
  if (!out.endsWith('.')) out += '.';
  return out + filter.extensions.first();
}

void registerSaveCommands(bridge::CommandRegistry& registry, const QString& dataDir, SaveWindows windows) {
  // Both touched only on the main thread, and shared by the open and save dialogs.
  auto lastFolder = std::make_shared<QString>();
  // Set around exec. A second posted call that runs inside the first dialog's nested event loop
  // sees it and fails instead of stacking.
  auto open = std::make_shared<bool>(false);
  auto showOpenDialog = [windows, lastFolder, open](const QString& title, bool multiple,
                                                    const std::vector<FileFilter>& filters) {
    if (*open) return CommandResult::fail(QStringLiteral("Já há uma janela de arquivos aberta."));
    // An empty dialogParent function or a null window leaves the dialog without a parent.
    QFileDialog dialog(windows.dialogParent ? windows.dialogParent() : nullptr, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Pasta:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Arquivo:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Abrir"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    QStringList names;
    for (const FileFilter& f : filters) names << nameFilter(f);
    // "All files" is added only when filters were given; otherwise the dialog keeps its default
    // list.
    if (!names.isEmpty()) dialog.setNameFilters(names << QStringLiteral("Todos os arquivos (*)"));
    dialog.setDirectory(startFolder(*lastFolder));
    *open = true;
    // exec runs a nested event loop until the dialog closes.
    const int chosen = dialog.exec();
    *open = false;
    // Cancelling returns success with no value, which callers can tell apart from a failure.
    if (chosen != QDialog::Accepted) return CommandResult::ok();
    QJsonArray paths;
    // Each path is made absolute and cleaned. The remembered folder ends as the last selected
    // file's folder.
    for (const QString& file : dialog.selectedFiles()) {
      const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
      paths.append(path);
      *lastFolder = QFileInfo(path).absolutePath();
    }
    return CommandResult::ok(paths);
  };
  auto showDialog = [windows, lastFolder, open](const QString& title, const QString& given,
                                                std::vector<FileFilter> filters) {
    // The documents go on being answered while a dialog is open: a second call would stack
    // a second dialog over the first.
    if (*open) return CommandResult::fail(QStringLiteral("Já há uma janela de salvar aberta."));
    // A relative or bare name is joined to the start folder: "relatorio.pdf" with last folder
    // /home/u/Docs opens /home/u/Docs with that name filled in.
    const QString start = QDir::isAbsolutePath(given) ? given : QDir(startFolder(*lastFolder)).filePath(given);
    SaveDialog dialog(windows.dialogParent ? windows.dialogParent() : nullptr, title, std::move(filters));
    // An existing folder opens as itself. Anything else opens its parent folder with its file name
    // preselected.
    if (QFileInfo(start).isDir()) dialog.setDirectory(start);
    else {
      dialog.setDirectory(QFileInfo(start).absolutePath());
      dialog.selectFile(QFileInfo(start).fileName());
    }
    *open = true;
    const int chosen = dialog.exec();
    *open = false;
    if (chosen != QDialog::Accepted) return CommandResult::ok();
    // The extension is added before cleaning, so the remembered folder and the returned path
    // agree.
    const QString path = QDir::cleanPath(QFileInfo(dialog.chosenPath()).absoluteFilePath());
    *lastFolder = QFileInfo(path).absolutePath();
    return CommandResult::ok(path);
  };
  // The dialog runs on the main thread, but never from inside the call's own delivery: a
  // dialog's event loop nested there would hold back the web engine's tasks, and the page
  // would stop answering until the dialog closed. A pool thread waits for it instead.
  registry.add("dialog_save", ThreadKind::Async,
               {{"title", ArgType::Text}, {"defaultPath", ArgType::Text, true}, {"filters", ArgType::Array}},
               [showDialog](const Args& a, const CallContext&) {
                 // The filters are checked here, before anything is posted, so a malformed list
                 // fails without a dialog ever opening.
                 QString error;
                 std::vector<FileFilter> filters = fileFiltersFromJson(a.array("filters"), &error);
                 if (!error.isEmpty()) return CommandResult::fail(error);
                 // defaultPath is optional; when absent, `given` is empty.
                 const QString given = a.has("defaultPath") ? a.text("defaultPath").trimmed() : QString();
                 auto answer = std::make_shared<std::promise<CommandResult>>();
                 std::future<CommandResult> chosen = answer->get_future();
                 QMetaObject::invokeMethod(
                     QCoreApplication::instance(),
                     [answer, showDialog, title = a.text("title"), given, filters = std::move(filters)]() mutable {
                       // Whatever showDialog returns, including its "already open" failure,
                       // becomes the command's result.
                       answer->set_value(showDialog(title, given, std::move(filters)));
                     },
                     Qt::QueuedConnection);
                 // As long as the user takes. Should the app end first, the dropped promise ends the wait.
                 return chosen.get();
               },
               {QStringLiteral("main")});
  // Mirrors dialog_save, but here filters are optional and "multiple" defaults to false. The
  // result is an array of paths.
  registry.add(
      "dialog_open", ThreadKind::Async,
      {{"title", ArgType::Text}, {"multiple", ArgType::Bool, true}, {"filters", ArgType::Array, true}},
      [showOpenDialog](const Args& a, const CallContext&) {
        QString error;
        std::vector<FileFilter> filters = fileFiltersFromJson(a.array("filters"), &error);
        if (!error.isEmpty()) return CommandResult::fail(error);
        auto answer = std::make_shared<std::promise<CommandResult>>();
        std::future<CommandResult> chosen = answer->get_future();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [answer, showOpenDialog, title = a.text("title"), multiple = a.has("multiple") && a.boolean("multiple"),
             filters = std::move(filters)] { answer->set_value(showOpenDialog(title, multiple, filters)); },
            Qt::QueuedConnection);
        // Blocks this worker thread until the main thread fills the promise.
        return chosen.get();
      },
      {QStringLiteral("main")});
  // The engine prints one page at a time and leaves a second request unanswered.
  auto printing = std::make_shared<std::atomic<bool>>(false);
  registry.add("print_to_pdf", ThreadKind::Async, {{"path", ArgType::Text}},
               [dataDir, pageOf = windows.page, printing](const Args& a, const CallContext& ctx) {
                 // exchange returns the previous value, so a call made while another print runs
                 // fails at once. The flag is cleared after printToPdf returns, whatever the
                 // outcome, timeout included.
                 if (printing->exchange(true))
                   return CommandResult::fail(
                       QStringLiteral("Não foi possível gerar o PDF: outro PDF ainda está sendo gerado."));
                 // ctx.window is the calling window's label, which pageOf maps to that window's
                 // page on the main thread.
                 CommandResult result = printToPdf(a.text("path"), ctx.window, dataDir, pageOf);
                 printing->store(false);
                 return result;
               });
}

}  // namespace nuvra::app
