/*
 * Routes named events with JSON payloads to sinks registered per window label, each tied to a
 * context object. Emitting serialises the payload to text once. It then picks the matching live
 * sinks under the mutex and queues each call to its context's thread after unlocking. Value sinks
 * parse the text back, while listening sinks get the raw text and only the events their label has
 * switched on with `setListening`. The mutex guards the sink list, the listening sets and the
 * change callback; sinks and the callback always run outside it.
 */
#include "bridge.h"

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>

namespace nuvra::bridge {

struct EventHub::Impl {
  struct Entry {
    QString label;
    QPointer<QObject> context;
    TextSink sink;
    bool onlyListened = false;  // a document's: what its window listens to
  };
  // Mutable so that the const `isHeard` can lock it.
  mutable QMutex mutex;
  std::vector<Entry> sinks;
  QHash<QString, QSet<QString>> listening;  // window label → events
  // Called after each `setListening`, outside the lock.
  std::function<void()> listeningChanged;

  // Plain sinks get every event. Listening sinks get only events in their label's set, and a label
  // with no set gets none.
  bool gets(const Entry& e, const QString& event) const {
    return !e.onlyListened || listening.value(e.label).contains(event);
  }

  // The payload is serialised once, on the emitter's thread, whatever the number of windows.
  void post(const std::function<bool(const QString&)>& matches, const QString& event, const QString& payloadJson) {
    // Matching entries are copied, so the posting below happens without the lock and while other
    // threads may change `sinks`.
    std::vector<Entry> targets;
    {
      QMutexLocker lock(&mutex);
      // Destroyed windows are pruned only here, on emit; `isHeard` skips them without removing
      // them.
      std::erase_if(sinks, [](const Entry& e) { return e.context.isNull(); });
      for (const Entry& e : sinks)
        if (matches(e.label) && gets(e, event)) targets.push_back(e);
    }
    // Always queued: events reach a window in the order they were emitted, whatever the
    // thread, and a sink never runs inside the emitter's stack.
    for (const Entry& e : targets) {
      QObject* ctx = e.context.data();
      // The window may have been destroyed between the copy and this post.
      if (!ctx) continue;
      QMetaObject::invokeMethod(
          ctx, [sink = e.sink, event, payloadJson] { sink(event, payloadJson); }, Qt::QueuedConnection);
    }
  }
};

EventHub::EventHub() : d_(std::make_unique<Impl>()) {}
EventHub::~EventHub() = default;

void EventHub::addSink(const QString& label, QObject* context, Sink sink) {
  TextSink text = [sink = std::move(sink)](const QString& event, const QString& payloadJson) {
    QJsonValue payload;
    // If the text fails to parse, the sink receives the default null value.
    fromJsonText(payloadJson, payload);
    sink(event, payload);
  };
  QMutexLocker lock(&d_->mutex);
  // Sinks are not deduplicated; one label may have several, and each of them is called.
  d_->sinks.push_back({label, context, std::move(text)});
}

void EventHub::addListeningSink(const QString& label, QObject* context, TextSink sink) {
  QMutexLocker lock(&d_->mutex);
  d_->sinks.push_back({label, context, std::move(sink), true});
}

void EventHub::setListening(const QString& label, const QString& event, bool listening) {
  std::function<void()> changed;
  {
    QMutexLocker lock(&d_->mutex);
    // `operator[]` creates an empty set for the label even when removing.
    if (listening) d_->listening[label].insert(event);
    else d_->listening[label].remove(event);
    changed = d_->listeningChanged;
  }
  // Run after unlocking, because the non-recursive mutex would deadlock if the callback called
  // back into the hub.
  if (changed) changed();
}

void EventHub::onListeningChanged(std::function<void()> changed) {
  QMutexLocker lock(&d_->mutex);
  // Only one callback is kept; a later call replaces the earlier one.
  d_->listeningChanged = std::move(changed);
}

bool EventHub::isHeard(const QString& event) const {
  QMutexLocker lock(&d_->mutex);
  for (const Impl::Entry& e : d_->sinks)
    if (!e.context.isNull() && d_->gets(e, event)) return true;
  return false;
}

void EventHub::emitAll(const QString& event, const QJsonValue& payload) { emitAllJsonText(event, toJsonText(payload)); }

void EventHub::emitAllJsonText(const QString& event, const QString& payloadJson) {
  d_->post([](const QString&) { return true; }, event, payloadJson);
}

void EventHub::emitTo(const QString& label, const QString& event, const QJsonValue& payload) {
  // The label is captured by reference, which holds because `post` uses the predicate before
  // returning; an unknown label matches no sink.
  d_->post([&label](const QString& l) { return l == label; }, event, toJsonText(payload));
}

}  // namespace nuvra::bridge
