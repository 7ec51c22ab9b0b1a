// Small desktop services the documents call: notifications, clipboard, showing a file in
// the file manager, saving a text file, a web page's title, start with the system.
#pragma once

#include "../bridge/bridge.h"

#include <functional>

class QObject;

namespace nuvra::notify {

struct Hooks {
  // A clicked notification's link, routed like a second launch with that link.
  std::function<void(const QString& link)> openLink;
};

// Registers the commands. `owner` keeps the services that outlive one call (the
// notification listener); it must live on the main thread. `dataDir` holds the database,
// which text files may never overwrite.
void registerCommands(bridge::CommandRegistry& registry, QObject* owner, const QString& dataDir, Hooks hooks);

// Why a file the user chose may not be written at `path`, or empty when it may: the path
// must be complete, and never the database or the files SQLite keeps beside it in `dataDir`.
// Every save of a document's file (text, PDF) checks this first.
QString unwritablePathReason(const QString& path, const QString& dataDir);

// Shows `path` in the file manager, selected where the file manager can (reveal_file).
bridge::CommandResult revealInFileManager(const QString& path);

// The link a notification carries: in-app paths get the "nuvra://" prefix.
QString launchLink(const QString& link);

// The title of an HTML page as link chips show it, or empty when there is none worth
// showing (a login or bot-check page, say).
QString pageTitle(const QString& html);

// Decodes the HTML character references in `text` (named and numeric).
QString decodeHtmlEntities(const QString& text);

// The web page title behind `url`, fetched with the limits link chips need; empty on any
// failure. Blocks: call it from a worker.
QString fetchLinkTitle(const QString& url, int timeoutMs = 8000);

}  // namespace nuvra::notify
