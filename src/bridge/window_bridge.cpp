#include "bridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace nuvra::bridge {

QString toJsonText(const QJsonValue& value) {
  if (value.isUndefined()) return QStringLiteral("null");
  // QJsonDocument holds only arrays and objects: wrap the value and strip the brackets.
  const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

bool fromJsonText(const QString& text, QJsonValue& out) {
  if (text.trimmed().isEmpty()) {
    out = QJsonValue::Null;
    return true;
  }
  // Qt's parser decodes each string's bytes on their own and drops a byte-order mark that
  // opens one: a CSV file's leading mark would vanish. Written as an escape, it stays.
  QString escaped = text;
  escaped.replace(QChar(0xFEFF), QLatin1String("\\ufeff"));
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson("[" + escaped.toUtf8() + "]", &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return false;
  out = doc.array().at(0);
  return true;
}

QJsonValue CommandResult::value() const {
  if (jsonText_.isNull()) return value_;
  QJsonValue parsed;
  fromJsonText(jsonText_, parsed);
  return parsed;
}

QString CommandResult::jsonText() const { return jsonText_.isNull() ? toJsonText(value_) : jsonText_; }

WindowBridge::WindowBridge(QString label, CommandRegistry& registry, EventHub& events, QObject* parent)
    : QObject(parent), label_(std::move(label)), registry_(registry), events_(events) {
  events_.addListeningSink(label_, this,
                           [this](const QString& name, const QString& payloadJson) { emit event(name, payloadJson); });
}

void WindowBridge::call(int id, const QString& name, const QString& argsJson) {
  QJsonValue args;
  if (!fromJsonText(argsJson, args)) {
    emit replied(id, false, QStringLiteral("Os argumentos do comando %1 não são um JSON válido.").arg(name));
    return;
  }
  CallContext context{label_, [this, id](const QString& data) { emit part(id, data); }};
  registry_.dispatch(name, args, context, this, [this, id](const CommandResult& r) {
    emit replied(id, r.isOk(), r.isOk() ? r.jsonText() : r.error());
  });
}

bool WindowBridge::listen(const QString& event) {
  events_.setListening(label_, event, true);
  return true;
}

void WindowBridge::unlisten(const QString& event) { events_.setListening(label_, event, false); }

void WindowBridge::emitTo(const QString& target, const QString& event, const QString& payloadJson) {
  QJsonValue payload;
  if (!fromJsonText(payloadJson, payload)) return;  // the document's client only sends JSON.stringify output
  events_.emitTo(target, event, payload);
}

}  // namespace nuvra::bridge
