// Saving what a document made to a file the user picks: the save dialog, and the PDF of the
// calling window's page.
#pragma once

#include "../bridge/bridge.h"

#include <functional>
#include <vector>

class QWidget;
class QWebEnginePage;

namespace nuvra::app {

// One choice of the dialog's file-type list: "Planilha CSV" for "csv".
struct FileFilter {
  QString name;
  QStringList extensions;  // without the dot
};

// The `filters` argument, a list of {name, extensions}; on a malformed one `error` names it.
std::vector<FileFilter> fileFiltersFromJson(const QJsonArray& list, QString* error);

// `path` with the filter's first extension when the user typed none.
QString withDefaultExtension(const QString& path, const FileFilter& filter);

struct SaveWindows {
  // What the dialog is modal to: the main window.
  std::function<QWidget*()> dialogParent;
  // The page of the window whose document called, by its label; null when it is gone.
  std::function<QWebEnginePage*(const QString& label)> page;
};

// `dialog_save` and `print_to_pdf`. `dataDir` holds the database, which no save may overwrite.
void registerSaveCommands(bridge::CommandRegistry& registry, const QString& dataDir, SaveWindows windows);

}  // namespace nuvra::app
