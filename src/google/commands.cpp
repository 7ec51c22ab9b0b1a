// The bridge commands of the account and of Drive. Each runs on the registry's pool: the
// window thread never waits for the network, and gauth_cancel and gauth_status answer while
// a sign-in waits for the browser.
#include "../bridge/bridge.h"
#include "google.h"
#include "google_client.h"

#include <QJsonArray>

namespace nuvra::google {

namespace {

using bridge::Args;
using bridge::ArgType;
using bridge::CallContext;
using bridge::CommandResult;
using bridge::ThreadKind;

// Quotes and escapes a string as a JSON text literal through the bridge's helper; fileJson and the
// listing build their JSON from these pieces by hand.
QString jsonText(const QString& s) { return bridge::toJsonText(s); }

// A document's properties object: text values only.
std::optional<Props> propsOf(const QJsonObject& o) {
  Props out;
  for (auto it = o.begin(); it != o.end(); ++it) {
    // One non-text value rejects the whole object instead of being dropped: {"seq":5} answers
    // nullopt and the command fails with kBadProps, while an empty object gives empty Props.
    if (!it.value().isString()) return std::nullopt;
    out[it.key()] = it.value().toString();
  }
  return out;
}
// Shared failure text of every command that takes a props argument, returned before any request is
// made.
const QString kBadProps = QStringLiteral("As propriedades do arquivo devem ser textos.");

QString fileJson(const DriveFile& f) {
  QString props = QStringLiteral("{");
  for (const auto& [k, v] : f.appProperties) {
    // A comma goes before every pair but the first: the string is just "{" (size 1) until a pair
    // is added, so one pair yields {"k":"v"} and none yields {}.
    if (props.size() > 1) props += QLatin1Char(',');
    props += jsonText(k) + QLatin1Char(':') + jsonText(v);
  }
  props += QLatin1Char('}');
  // size goes out as a bare number and modifiedTime as text; a file whose size was not plain
  // digits in the listing carries 0 here.
  return QStringLiteral(R"({"id":%1,"name":%2,"size":%3,"appProperties":%4,"modifiedTime":%5})")
      .arg(jsonText(f.id), jsonText(f.name), QString::number(f.size), props, jsonText(f.modifiedTime));
}

// Success carries the string (a file id or a document's text) as the payload; failure carries the
// Result's error text.
CommandResult textResult(const Result<QString>& r) {
  return r.ok() ? CommandResult::ok(*r.value) : CommandResult::fail(r.error);
}
// Drive's Status is error text: empty means done, anything else is the failure message.
CommandResult doneResult(const Status& error) {
  return error.isEmpty() ? CommandResult::ok() : CommandResult::fail(error);
}

// The build's own client configuration, when the build was given one.
QByteArray builtInClient() { return QByteArray(NUVRA_GOOGLE_BUILT_IN_CLIENT).trimmed(); }

}  // namespace

// One Auth and one Drive serve every command; each lambda holds its own shared_ptr copy, so both
// live as long as the registered commands, and the returned Drive is that same instance. Endpoints
// come from the environment and the account is kept through the system keychain.
std::shared_ptr<Drive> registerCommands(bridge::CommandRegistry& registry, const QString& dataDir, Hooks hooks) {
  Config config;
  config.dataDir = dataDir;
  config.endpoints = Endpoints::fromEnvironment();
  config.builtInClient = builtInClient();
  auto auth = std::make_shared<Auth>(config, systemKeychain());
  auto drive = std::make_shared<Drive>(auth);

  registry.add("gauth_status", ThreadKind::Async, {}, [auth](const Args&, const CallContext&) {
    return CommandResult::okJsonText(auth->status().toJsonText());
  });
  // The hooks are copied into the lambda; their openBrowser and focusMain go to Auth::login on
  // each call.
  registry.add("gauth_login", ThreadKind::Async, {}, [auth, hooks](const Args&, const CallContext&) {
    const Result<AccountStatus> r = auth->login(hooks.openBrowser, hooks.focusMain);
    return r.ok() ? CommandResult::okJsonText(r.value->toJsonText()) : CommandResult::fail(r.error);
  });
  // Main rather than Async: Auth::cancel runs on the window thread, alongside a login that may be
  // blocking a pool thread.
  registry.add("gauth_cancel", ThreadKind::Main, {}, [auth](const Args&, const CallContext&) {
    auth->cancel();
    return CommandResult::ok();
  });
  registry.add("gauth_logout", ThreadKind::Async, {}, [auth](const Args&, const CallContext&) {
    auth->logout();
    return CommandResult::ok();
  });

  registry.add("drive_list", ThreadKind::Async, {{"q", ArgType::Text}}, [drive](const Args& a, const CallContext&) {
    // q reaches Drive::list unchanged, so the caller writes the Drive query itself; a failure on
    // any page fails the whole command.
    const Result<std::vector<DriveFile>> r = drive->list(a.text("q"));
    if (!r.ok()) return CommandResult::fail(r.error);
    QString json = QStringLiteral("[");
    for (const DriveFile& f : *r.value) {
      // Same comma rule as fileJson: an empty listing returns [].
      if (json.size() > 1) json += QLatin1Char(',');
      json += fileJson(f);
    }
    return CommandResult::okJsonText(json + QLatin1Char(']'));
  });
  registry.add(
      "drive_create_folder", ThreadKind::Async,
      {{"name", ArgType::Text}, {"parent", ArgType::Text, true}, {"props", ArgType::Object}},
      [drive](const Args& a, const CallContext&) {
        const std::optional<Props> props = propsOf(a.object("props"));
        if (!props) return CommandResult::fail(kBadProps);
        // parent is optional (the third field of its spec); when absent an empty string reaches
        // createFolder, which then sends no parents field.
        return textResult(drive->createFolder(a.text("name"), a.has("parent") ? a.text("parent") : QString(), *props));
      });
  registry.add("drive_put_text", ThreadKind::Async,
               {{"name", ArgType::Text},
                {"parent", ArgType::Text},
                {"props", ArgType::Object},
                {"content", ArgType::Text},
                {"fileId", ArgType::Text, true}},
               [drive](const Args& a, const CallContext&) {
                 const std::optional<Props> props = propsOf(a.object("props"));
                 if (!props) return CommandResult::fail(kBadProps);
                 // Without fileId a new file is created under parent with these props; with it
                 // only that file's content is replaced and name, parent and props are ignored.
                 return textResult(drive->putText(a.text("name"), a.text("parent"), *props, a.text("content"),
                                                  a.has("fileId") ? a.text("fileId") : QString()));
               });
  registry.add("drive_set_props", ThreadKind::Async, {{"id", ArgType::Text}, {"props", ArgType::Object}},
               [drive](const Args& a, const CallContext&) {
                 const std::optional<Props> props = propsOf(a.object("props"));
                 if (!props) return CommandResult::fail(kBadProps);
                 return doneResult(drive->setProps(a.text("id"), *props));
               });
  registry.add("drive_get_text", ThreadKind::Async, {{"id", ArgType::Text}},
               [drive](const Args& a, const CallContext&) { return textResult(drive->getText(a.text("id"))); });
  registry.add("drive_delete", ThreadKind::Async, {{"id", ArgType::Text}, {"trash", ArgType::Bool}},
               [drive](const Args& a, const CallContext&) {
                 // trash true moves the file to the trash, false deletes it; a file already gone
                 // counts as success.
                 return doneResult(drive->remove(a.text("id"), a.boolean("trash")));
               });
  registry.add("drive_upload_file", ThreadKind::Async,
               {{"rel", ArgType::Text}, {"parent", ArgType::Text}, {"props", ArgType::Object}},
               [drive](const Args& a, const CallContext&) {
                 const std::optional<Props> props = propsOf(a.object("props"));
                 if (!props) return CommandResult::fail(kBadProps);
                 return textResult(drive->uploadFile(a.text("rel"), a.text("parent"), *props));
               });
  registry.add("drive_download_file", ThreadKind::Async, {{"id", ArgType::Text}, {"rel", ArgType::Text}},
               [drive](const Args& a, const CallContext&) {
                 const Result<std::uint64_t> r = drive->downloadFile(a.text("id"), a.text("rel"));
                 // The byte count goes out as a double, exact for any size below 2^53 bytes.
                 return r.ok() ? CommandResult::ok(static_cast<double>(*r.value)) : CommandResult::fail(r.error);
               });
  return drive;
}

}  // namespace nuvra::google
