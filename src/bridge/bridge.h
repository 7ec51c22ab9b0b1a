// The command bridge: the one way the web documents reach the native core.
//
// Commands are registered once, with their argument shapes, in a CommandRegistry;
// events travel through an EventHub to every window or to one window label.
// Everything here needs only Qt Core, so the logic is tested without a display.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QThreadPool;

namespace nuvra::bridge {

// Where a command runs. `Main` commands must stay short: they share the window thread.
// `Async` commands run on the registry's pool. `Worker` commands run on the main thread
// only long enough to start a thread of their own, whose progress arrives as events.
// `Serial` commands run on an executor their owner gives at registration, one after the
// other in the order they arrived (the database connection's thread).
enum class ThreadKind { Main, Async, Worker, Serial };

// Runs a task later, on a thread of the executor's choosing, tasks in the order given.
using Executor = std::function<void(std::function<void()>)>;

enum class ArgType { Bool, Text, Number, Integer, Object, Array, Any };

// Where an event the native core emits goes: every window, or one window by label.
enum class EventTarget { All, Main, Island };

struct ArgSpec {
  QString name;  // camel case, exactly as the documents send it
  ArgType type;
  bool optional = false;  // an optional argument may be absent or null
};

// The outcome of a command: a JSON value, or one error text for the user.
class CommandResult {
 public:
  static CommandResult ok(QJsonValue value = QJsonValue::Null) { return {true, std::move(value), {}}; }
  static CommandResult fail(QString error) { return {false, {}, std::move(error)}; }
  // A result already written as JSON text: large answers (rows of a select) skip building
  // a QJsonValue only to serialise it again for the wire.
  static CommandResult okJsonText(QString jsonText) {
    CommandResult r{true, {}, {}};
    r.jsonText_ = std::move(jsonText);
    return r;
  }

  bool isOk() const { return ok_; }
  // The value; for a result made from JSON text, that text parsed.
  QJsonValue value() const;
  // The JSON text of the value, as it goes on the wire.
  QString jsonText() const;
  const QString& error() const { return error_; }

 private:
  CommandResult(bool ok, QJsonValue value, QString error)
      : ok_(ok), value_(std::move(value)), error_(std::move(error)) {}
  bool ok_;
  QJsonValue value_;
  QString error_;
  QString jsonText_;  // set only by okJsonText
};

// Arguments after they were checked against the command's specs: the accessors only
// read values that are known to be present and of the declared type.
class Args {
 public:
  explicit Args(QJsonObject values) : values_(std::move(values)) {}

  bool boolean(const QString& name) const { return values_.value(name).toBool(); }
  QString text(const QString& name) const { return values_.value(name).toString(); }
  double number(const QString& name) const { return values_.value(name).toDouble(); }
  qint64 integer(const QString& name) const { return static_cast<qint64>(values_.value(name).toDouble()); }
  QJsonObject object(const QString& name) const { return values_.value(name).toObject(); }
  QJsonArray array(const QString& name) const { return values_.value(name).toArray(); }
  QJsonValue value(const QString& name) const { return values_.value(name); }
  // True when an optional argument carries a value (neither absent nor null).
  bool has(const QString& name) const {
    auto v = values_.value(name);
    return !v.isUndefined() && !v.isNull();
  }

 private:
  QJsonObject values_;
};

// Who called: the label of the window whose document made the call; and, when the caller
// takes answers in parts, where a handler may send one ahead of its result. A part is the
// JSON text of an array; the whole answer is the parts' items followed by the result's.
struct CallContext {
  QString window;
  std::function<void(const QString& partJson)> part = {};
};

using Handler = std::function<CommandResult(const Args&, const CallContext&)>;
using ReplyFn = std::function<void(const CommandResult&)>;

// Checks `args` against `specs`. Returns an empty string when they fit, otherwise the
// Portuguese sentence that names the first argument at fault.
QString checkArgs(const QString& command, const std::vector<ArgSpec>& specs, const QJsonValue& args);

class CommandRegistry {
 public:
  CommandRegistry();
  ~CommandRegistry();
  CommandRegistry(const CommandRegistry&) = delete;
  CommandRegistry& operator=(const CommandRegistry&) = delete;

  // Registers a command. A name can be registered only once. `windows` lists the labels of
  // the windows whose documents may call it; empty means every window. A `Serial` command
  // needs the `executor` it runs on.
  void add(const QString& name, ThreadKind kind, std::vector<ArgSpec> specs, Handler handler, QStringList windows = {},
           Executor executor = {});

  // Declares an event the native core emits. Emitting goes through the EventHub; the
  // declaration is what the documents' table of events is checked against.
  void addEvent(const QString& name, EventTarget target);
  // {"commands": every command with its thread kind and arguments, "events": every declared
  // event with its target}, as JSON: what the documents' declarations are checked against.
  QJsonObject manifest() const;

  // Runs a command and calls `reply` exactly once, on `replyContext`'s thread (or at once,
  // for a failure found before running or for a command that ran on that thread).
  // Unknown names and bad arguments fail without running anything.
  void dispatch(const QString& name, const QJsonValue& args, const CallContext& context, QObject* replyContext,
                ReplyFn reply);

  // Waits until every async command started so far has finished (tests and shutdown).
  void waitForAsync();

 private:
  struct Command;
  std::vector<std::shared_ptr<Command>> commands_;
  std::vector<std::pair<QString, EventTarget>> events_;
  std::shared_ptr<Command> find(const QString& name) const;
  std::unique_ptr<QThreadPool> pool_;
};

// Event delivery to windows. Emitting is allowed from any thread; each sink receives its
// events on the thread of its context object, in the order they were emitted.
class EventHub {
 public:
  using Sink = std::function<void(const QString& event, const QJsonValue& payload)>;
  // A sink that receives the payload as the JSON text that goes on the wire.
  using TextSink = std::function<void(const QString& event, const QString& payloadJson)>;

  EventHub();
  ~EventHub();
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  // A sink lives as long as its context object; destroying the context unregisters it.
  void addSink(const QString& label, QObject* context, Sink sink);
  // A document's sink: it gets only the events its window listens to (setListening).
  void addListeningSink(const QString& label, QObject* context, TextSink sink);
  void setListening(const QString& label, const QString& event, bool listening);
  // Whether any sink would get `event`: a source can skip producing what nobody hears.
  bool isHeard(const QString& event) const;
  // Called on the listening window's thread after each change of what the windows listen to.
  void onListeningChanged(std::function<void()> changed);

  void emitAll(const QString& event, const QJsonValue& payload = QJsonValue::Null);
  void emitTo(const QString& label, const QString& event, const QJsonValue& payload = QJsonValue::Null);
  // The payload given as JSON text, carried as is: the way to keep an object's keys in the
  // order they were written (QJsonObject sorts them).
  void emitAllJsonText(const QString& event, const QString& payloadJson);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// JSON text of any JSON value, scalars included; and back. The bridge's wire carries
// JSON text so that no value is reshaped by the transport's own type conversions.
QString toJsonText(const QJsonValue& value);
// Parses JSON text of any value; returns false (and leaves `out` alone) when it is not JSON.
bool fromJsonText(const QString& text, QJsonValue& out);

// The object one window's document talks to, published on that window's web channel.
// Calls carry an id chosen by the document; the answer comes back through `replied`.
class WindowBridge : public QObject {
  Q_OBJECT
 public:
  WindowBridge(QString label, CommandRegistry& registry, EventHub& events, QObject* parent = nullptr);

  const QString& label() const { return label_; }

  // `argsJson` is the JSON text of the argument object.
  Q_INVOKABLE void call(int id, const QString& name, const QString& argsJson);
  // Sends an event from this document to the window `target` ("main" or "island").
  Q_INVOKABLE void emitTo(const QString& target, const QString& event, const QString& payloadJson);
  // The document handles `event` from now on, or no longer. Events reach a document only
  // while it listens: each delivery wakes the document's process, and the sampler has a
  // sample to send every second. A reloaded document listens again; what the previous one
  // listened to stays on, which costs only the deliveries. `listen` answers true once in
  // place, for the document to wait on.
  Q_INVOKABLE bool listen(const QString& event);
  Q_INVOKABLE void unlisten(const QString& event);

 signals:
  // `data` is the result's JSON text when `ok`, else the error text itself.
  void replied(int id, bool ok, const QString& data);
  // Part of the answer to call `id`, ahead of its `replied` (see CallContext::part).
  void part(int id, const QString& data);
  void event(const QString& name, const QString& payloadJson);

 private:
  QString label_;
  CommandRegistry& registry_;
  EventHub& events_;
};

}  // namespace nuvra::bridge
