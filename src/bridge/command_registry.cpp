/*
 * Keeps a table of named commands, each with a thread kind, argument specs, an optional list of
 * allowed windows and, for serial ones, an executor, and describes them and the declared events as
 * a JSON manifest. `dispatch` looks a command up, checks the calling window and the arguments, and
 * replies at once on failure. Otherwise it runs the handler either inline, on the owned thread
 * pool, through the command's executor, or queued to the application's thread. Replies and
 * streamed parts go back queued to the caller's context object, and are dropped if that object was
 * destroyed meanwhile. Commands must be added before they are dispatched, and the destructor waits
 * for pool work.
 */
#include "bridge.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <exception>
#include <stdexcept>

namespace nuvra::bridge {

// Held through shared_ptr so that a queued run, which captures it, keeps the command alive after
// `dispatch` returns; an empty `windows` list means every window may call it, and `executor` is
// used only for Serial commands.
struct CommandRegistry::Command {
  QString name;
  ThreadKind kind;
  std::vector<ArgSpec> specs;
  Handler handler;
  QStringList windows;
  Executor executor;
};

namespace {

// No exception may cross the bridge: a throwing handler becomes one error text.
CommandResult runGuarded(const QString& name, const Handler& handler, const Args& args, const CallContext& ctx) {
  try {
    return handler(args, ctx);
  } catch (const std::exception& e) {
    return CommandResult::fail(
        QStringLiteral("Erro inesperado no comando %1: %2").arg(name, QString::fromUtf8(e.what())));
  } catch (...) {
    return CommandResult::fail(QStringLiteral("Erro inesperado no comando %1.").arg(name));
  }
}

// With no context the reply runs right here, which for pooled or serial work means on that
// worker's thread; with one it is queued to the context's thread.
void deliver(QObject* replyContext, ReplyFn reply, CommandResult result) {
  if (!replyContext) {
    reply(result);
    return;
  }
  QMetaObject::invokeMethod(
      replyContext, [reply = std::move(reply), result = std::move(result)] { reply(result); }, Qt::QueuedConnection);
}

// Parts sent from a worker thread travel like the result, queued to the caller's thread:
// they arrive in order, and before it.
CallContext withQueuedParts(const CallContext& base, const QPointer<QObject>& guard, bool hasContext) {
  CallContext out = base;
  // Without a part callback, or without a context to route to, parts stay as given and run on
  // whatever thread the handler uses.
  if (!base.part || !hasContext) return out;
  // The guard is checked at every part, not once, because the window can close while the handler
  // is still streaming.
  out.part = [guard, part = base.part](const QString& data) {
    QObject* ctx = guard.data();
    if (!ctx) return;  // the calling window is gone
    QMetaObject::invokeMethod(
        ctx, [part, data] { part(data); }, Qt::QueuedConnection);
  };
  return out;
}

}  // namespace

// Example: with 2 ideal threads the cap is max(4, 4) = 4; with 8 it is 16.
CommandRegistry::CommandRegistry() : pool_(std::make_unique<QThreadPool>()) {
  // Network and disk commands wait more than they compute: allow more than one per core.
  pool_->setMaxThreadCount(std::max(4, QThread::idealThreadCount() * 2));
}

// Blocks until queued and running Async commands finish, so none of them still uses the pool as it
// is destroyed.
CommandRegistry::~CommandRegistry() { pool_->waitForDone(); }

void CommandRegistry::add(const QString& name, ThreadKind kind, std::vector<ArgSpec> specs, Handler handler,
                          QStringList windows, Executor executor) {
  // Lookup is a linear, case-sensitive scan; a second registration under the same name is refused
  // whatever its kind.
  if (find(name)) throw std::logic_error("command registered twice: " + name.toStdString());
  // Checked here because `dispatch` calls a Serial command's executor without testing it.
  if (kind == ThreadKind::Serial && !executor)
    throw std::logic_error("serial command without an executor: " + name.toStdString());
  commands_.push_back(std::make_shared<Command>(
      Command{name, kind, std::move(specs), std::move(handler), std::move(windows), std::move(executor)}));
}

std::shared_ptr<CommandRegistry::Command> CommandRegistry::find(const QString& name) const {
  for (const auto& c : commands_)
    if (c->name == name) return c;
  return nullptr;
}

void CommandRegistry::addEvent(const QString& name, EventTarget target) {
  for (const auto& e : events_)
    if (e.first == name) throw std::logic_error("event declared twice: " + name.toStdString());
  events_.emplace_back(name, target);
}

QJsonObject CommandRegistry::manifest() const {
  // Each table is indexed by the enum's integer value, so its order must follow the order in which
  // the enum declares its values.
  static const char* kKinds[] = {"main", "async", "worker", "serial"};
  static const char* kTypes[] = {"boolean", "text", "number", "integer", "object", "array", "any"};
  static const char* kTargets[] = {"all", "main", "island"};
  QJsonObject commands;
  for (const auto& c : commands_) {
    QJsonArray args;
    for (const ArgSpec& a : c->specs)
      args.append(QJsonObject{{"name", a.name}, {"type", kTypes[int(a.type)]}, {"optional", a.optional}});
    commands.insert(c->name, QJsonObject{{"thread", kKinds[int(c->kind)]},
                                         {"args", args},
                                         {"windows", QJsonArray::fromStringList(c->windows)}});
  }
  QJsonObject events;
  for (const auto& [name, target] : events_) events.insert(name, QJsonObject{{"target", kTargets[int(target)]}});
  return QJsonObject{{"commands", commands}, {"events", events}};
}

void CommandRegistry::dispatch(const QString& name, const QJsonValue& args, const CallContext& context,
                               QObject* replyContext, ReplyFn reply) {
  // Checks run in this order: unknown name, then window, then arguments. Each failure replies
  // synchronously on the calling thread, and the handler never runs.
  const auto command = find(name);
  if (!command) {
    reply(CommandResult::fail(QStringLiteral("O comando “%1” não existe.").arg(name)));
    return;
  }
  if (!command->windows.isEmpty() && !command->windows.contains(context.window)) {
    reply(CommandResult::fail(QStringLiteral("O comando %1 não está disponível nesta janela.").arg(name)));
    return;
  }
  if (QString error = checkArgs(name, command->specs, args); !error.isEmpty()) {
    reply(CommandResult::fail(error));
    return;
  }
  // Reached only after `checkArgs` accepted the value; a null argument value, allowed when there
  // are no specs, decodes to an empty object.
  Args decoded(args.toObject());

  // Main and worker commands called on the main thread run at once; every other call runs
  // where its kind says and sends its reply to the caller's thread, unless the caller is gone.
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application instance every caller counts as the main thread. Because of this, the
  // queued branch below is never reached with a null `app`.
  const bool onMainThread = !app || QThread::currentThread() == app->thread();
  if ((command->kind == ThreadKind::Main || command->kind == ThreadKind::Worker) && onMainThread) {
    reply(runGuarded(command->name, command->handler, decoded, context));
    return;
  }
  QPointer<QObject> guard(replyContext);
  // Kept apart from the guard so that "no context given" (reply directly) is not mistaken for
  // "context destroyed" (drop the reply).
  const bool hasContext = replyContext != nullptr;
  auto run = [command, decoded, context = withQueuedParts(context, guard, hasContext), guard, hasContext,
              reply = std::move(reply)]() mutable {
    CommandResult result = runGuarded(command->name, command->handler, decoded, context);
    // The result is discarded after the handler has already run; only the reply is suppressed.
    if (hasContext && !guard) return;  // the calling window is gone
    deliver(guard.data(), std::move(reply), std::move(result));
  };
  switch (command->kind) {
    // Where and when the run happens is left entirely to the executor, which takes ownership of
    // it.
    case ThreadKind::Serial: command->executor(std::move(run)); return;
    case ThreadKind::Async: pool_->start(std::move(run)); return;
    case ThreadKind::Main:
    // Called from another thread, Main and Worker commands are queued to the application object
    // and so run on its thread.
    case ThreadKind::Worker: QMetaObject::invokeMethod(app, std::move(run), Qt::QueuedConnection); return;
  }
}

// Covers only Async commands; Serial runs and queued main-thread runs are not waited for.
void CommandRegistry::waitForAsync() { pool_->waitForDone(); }

}  // namespace nuvra::bridge
